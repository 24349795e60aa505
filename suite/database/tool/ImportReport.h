#pragma once

#include "transfer/ImportPlan.h"

#include <QStringList>

#include <cstdio>

namespace zydb {

// Which rows of a plan zydb prints.
enum class ShownRows { ChangedAndRefused, Every };

// Whether an import writes after its preview.
enum class ImportMode { Write, DryRun };
enum class RefusedRows { StopAll, WriteTheRest };

// Writes a line on the stream, UTF-8, flushed.
void PrintLine(FILE *stream, const QString &line);

// Prints the preview of an import as a table: 行, 结果, each code (with its name beside it
// when the plan has names), 序号 when withSerialNo, 原因; refused and changed rows only unless
// every row is asked for, then a line telling how many unchanged rows were left out, and the
// summary.
void PrintPlan(const QStringList &codeTitles, bool withSerialNo, const transfer::ImportPlan &plan,
               ShownRows shown);

// True when the import goes on to write: not a dry run, and no row refused unless the rest
// is to be written. Otherwise prints why nothing is written.
bool GoesOnToWrite(const transfer::ImportPlan &plan, ImportMode mode, RefusedRows refused);

} // namespace zydb
