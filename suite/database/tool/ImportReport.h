#pragma once

#include "transfer/ImportPlan.h"

#include <QStringList>

#include <cstdio>
#include <functional>

namespace zydb {

// Which rows of a plan zydb prints.
enum class ShownRows { ChangedAndRefused, Every };

// Whether an import writes after its preview.
enum class ImportMode { Write, DryRun };
enum class RefusedRows { StopAll, WriteTheRest };

// Writes a line on the stream, UTF-8, flushed. A line that cannot be written whole on stdout
// (a full disk, a closed stdout) throws db::Error; stderr is best effort.
void PrintLine(FILE *stream, const QString &line);

// Runs one transfer command and turns its failures into zydb's answer: a wrong command line
// (zydbtool::UsageError) prints the text and the usage and gives 2, a file or database error
// prints its message and gives 1.
int RunReportingFailures(const QString &command, const char *usage,
                         const std::function<int()> &run);

// Whether the last progress line, the one with the total, is printed: yes for the checks; not
// for the writing, whose total the line after the commit ("已写入 N 行") gives.
enum class ProgressTotal { Said, Left };

// Progress lines on stderr for files of 10,000 rows and more, each once:
// "zydb：<what> N/M 行". None for a shorter file.
transfer::Progress ProgressLine(const QString &what, int rows, ProgressTotal total);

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
