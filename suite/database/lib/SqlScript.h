#pragma once

#include <QString>
#include <QStringList>

namespace zydb {

// Splits an SQL script into single statements at the semicolons that end them: semicolons
// inside quoted literals and identifiers, dollar-quoted bodies ($$...$$, $tag$...$tag$) and
// comments do not split. Comment-only pieces are dropped; statements come back trimmed.
QStringList splitStatements(const QString &script);

} // namespace zydb
