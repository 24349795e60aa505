#pragma once

#include <QString>

class QFile;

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
