#pragma once

#include <QString>

#include <array>
#include <memory>

class QFile;

// A user's rights on one function of the suite, granted through the user's enabled groups: a
// flag is set when at least one such group grants it. A plain object; a new one has every flag
// false and both texts empty.
struct TZyRight
{
    bool IsAccess = false;
    bool IsInsert = false;
    bool IsUpdate = false;
    bool IsDelete = false;
    bool IsQuery = false;
    bool IsPrint = false;
    bool IsConvert = false;
    bool IsCheck = false;
    bool IsExtend = false;
    bool IsFunEx1 = false;
    bool IsFunEx2 = false;
    bool IsFunEx3 = false;
    bool IsFunEx4 = false;
    bool IsFunEx5 = false;
    QString UserCode;
    QString FunCode;

    // Fills the flags from the database for UserCode and FunCode. Extended flags are read only
    // when IsExtend is granted, and only set (never cleared). Database errors reach the caller.
    void ReadRights();
};

// A new object for the user and function, read from the database; the caller owns it.
std::unique_ptr<TZyRight> LoadRights(const QString &userCode, const QString &funCode);

// The library-wide slot for the rights of the storage-location function. The slot owns the
// object: each storage-location screen replaces it when created (the former object is freed),
// every open screen reads it at each use; it may be empty before the first screen, and it is
// freed with the library.
std::unique_ptr<TZyRight> &CurrentRights();

// True when the department exists in tBmDept and one of the user's tXtRightDept codes, blanks
// removed at both ends, is a prefix of it in the sense of the database's pattern match (so a
// stored "%" or "_" acts as a wildcard, ASCII letters match in either case, and a blank code
// grants every department). Database errors reach the caller.
bool CanAccessDept(const QString &userCode, const QString &depCode);

// Operation log (tXtSysLog): an operation entry ("P") or an error entry ("E").
void LogOperation(const QString &sysType, const QString &position, const QString &content);
void LogError(const QString &sysType, const QString &position, const QString &content);
// Inserts one row; never passes a database failure on: it shows "写日志出错！" once and, for an
// "E" entry, appends the entry to the error-log file instead. A failure of that file throws.
void WriteSysLog(const QString &sysType, const QString &position, const QString &content,
                 const QString &logType);

// Appends one entry of six lines, GBK, each ending CR LF, to "zyError.Log" in the working
// directory, creating the file when missing. Throws std::runtime_error when the file cannot be
// created, opened or written; the file is closed before.
void WriteErrorLogFile(const QString &sysType, const QString &position, const QString &content);
// Opens file for appending (closing it first when open), writes line in GBK and CR LF, flushes;
// the file stays open. Throws std::runtime_error on failure.
void AppendLogLine(QFile &file, const QString &line);
// The name of the error-log file in the working directory.
QString ErrorLogFilePath();

// One module of the suite.
struct TSuiteModule
{
    const char *Code; // two letters, as the module passes it as SysType
    const char *DisplayName; // shown to users
    const char *Executable; // the module's program
    const char *MainForm; // class of the module's main screen
};
inline constexpr int SuiteModuleCount = 23;
// The fixed table of the suite's modules; constant for the library's whole life.
const std::array<TSuiteModule, SuiteModuleCount> &SuiteModuleTable();
// The display name of the module whose code equals code, ASCII letters in either case; empty
// when no module has that code.
QString ModuleDisplayName(const QString &code);
