#pragma once

#include <QString>

// zydb init --group: an SQLite database shared by the accounts of one group on one PC.
namespace zydbtool {

// Makes (or takes over) the alias's SQLite folder and file for the group: the folder 2770
// (set-group-ID, so that the -journal, -wal and -shm files SQLite makes there belong to the
// group too), the file and any side files 0660, all of the group. An existing folder is taken
// over only when it holds nothing but the database and its side files. Throws db::Error.
void prepareSharedSqlite(const QString &alias, const QString &group);

} // namespace zydbtool
