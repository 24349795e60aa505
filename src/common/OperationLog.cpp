/*
 * Records operations and errors of the logged-in user as rows of tXtSysLog. When the insert fails,
 * the user sees a message, and an error entry is appended to a GBK text file instead, so that its
 * reason is not lost along with the database. The file is written line by line through one QFile
 * object, which each line closes and opens again for appending.
 */
#include "common/OperationLog.h"

#include "common/MsgBox.h"
#include "common/SuiteModules.h"
#include "common/TextUtils.h"
#include "db/Query.h"
#include "entry/LoginContext.h"
#include "entry/MainDatabase.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include <stdexcept>

namespace {

// Builds the exception without throwing it, so the call sites carry the throw. The text inside is
// UTF-8, as toStdString gives it.
std::runtime_error fileError(const QFile &file, const char *what)
{
    // Shown to the user by the caller's error box, so in the system's language.
    return std::runtime_error(QStringLiteral("无法%1错误日志文件“%2”：%3")
                                  .arg(QString::fromUtf8(what), file.fileName(), file.errorString())
                                  .toStdString());
}

// GBK is not one of the encodings built into QStringEncoder, so whether the encoder is valid
// depends on the Qt build and the system; hence the test before use.
QByteArray toGbk(const QString &text)
{
    QStringEncoder encoder("GBK");
    if (!encoder.isValid())
        throw std::runtime_error("系统缺少 GBK 字符集，无法写错误日志文件");
    return encoder.encode(text);
}

} // namespace

void LogOperation(const QString &sysType, const QString &position, const QString &content)
{
    WriteSysLog(sysType, position, content, QStringLiteral("P"));
}

void LogError(const QString &sysType, const QString &position, const QString &content)
{
    WriteSysLog(sysType, position, content, QStringLiteral("E"));
}

void WriteSysLog(const QString &sysType, const QString &position, const QString &content,
                 const QString &logType)
{
    bool written = false;
    // Covers the login and computer lookups as well as the insert, so a failure in any of them
    // leads to the same fallback.
    try {
        db::Query query;
        query.setDatabaseName(MainDatabaseName());
        query.setSql({
            QStringLiteral(" insert into tXtSysLog (LogDate, LogTime, UserCode, UserName,"
                           " Computer, SysType, LogPosition, LogContent, LogType)"),
            QStringLiteral(" values (:LogDate, :LogTime, :UserCode, :UserName, :Computer,"
                           " :SysType, :LogPosition, :LogContent, :LogType)"),
        });
        query.bind(QStringLiteral("LogDate"), FormatLogDate(QDateTime::currentDateTime()));
        query.bind(QStringLiteral("LogTime"), FormatLogTime(QDateTime::currentDateTime()));
        query.bind(QStringLiteral("UserCode"), LoginContext::UserCode());
        query.bind(QStringLiteral("UserName"), LoginContext::UserName());
        query.bind(QStringLiteral("Computer"), GetComputerNameText());
        query.bind(QStringLiteral("SysType"), sysType);
        query.bind(QStringLiteral("LogPosition"), position);
        query.bind(QStringLiteral("LogContent"), content);
        query.bind(QStringLiteral("LogType"), logType);
        query.exec();
        // Reached only when exec did not throw.
        written = true;
    } catch (...) {
        // Whatever went wrong, the log reports it itself and the caller carries on.
    }
    if (written)
        return;
    MsgError(QStringLiteral("写日志出错！"));
    // Outside the try block, so a failure of the file reaches the caller. An operation entry is
    // not saved anywhere after the message.
    if (logType == QLatin1String("E"))
        WriteErrorLogFile(sysType, position, content);
}

QString ErrorLogFilePath()
{
    // Worked out anew on each call, so the file's place follows the process's working directory.
    return QDir(GetCurrentDirText()).filePath(QStringLiteral("zyError.Log"));
}

void AppendLogLine(QFile &file, const QString &line)
{
    // Opening an open QFile fails, and the file may still be open from the line before.
    if (file.isOpen())
        file.close();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw fileError(file, "打开");
    // Opened without the text flag, the file gets these bytes unchanged on each platform, so CR LF
    // is added by hand.
    const QByteArray bytes = toGbk(line) + "\r\n";
    // QFile buffers its writes; without the flush a full disk might go unnoticed here.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw fileError(file, "写入");
}

void WriteErrorLogFile(const QString &sysType, const QString &position, const QString &content)
{
    QFile file(ErrorLogFilePath()); // closed by its destructor on every path
    if (!file.exists()) {
        // A new log is the user's own (it holds the database's error texts); an existing one
        // keeps the mode it has.
        if (!file.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner))
            throw fileError(file, "创建");
        file.close();
    }
    // One clock reading serves both date and time, so they belong to the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    // For an unknown module code the name is empty and the line shows just its label.
    AppendLogLine(file, QStringLiteral("系统：") + ModuleDisplayName(sysType));
    AppendLogLine(file,
                  QStringLiteral("时间：") + FormatLogDate(now) + QLatin1Char(' ')
                      + FormatLogTime(now));
    AppendLogLine(file,
                  QStringLiteral("操作：") + LoginContext::UserCode() + QLatin1Char('-')
                      + LoginContext::UserName());
    AppendLogLine(file, QStringLiteral("位置：") + position);
    // The content is written as it is, so line breaks of its own lengthen the entry.
    AppendLogLine(file, QStringLiteral("原因：") + QLatin1Char('\r') + content);
    // The file is still open from the last line; this blank line separates the entries.
    if (file.write("\r\n", 2) != 2 || !file.flush())
        throw fileError(file, "写入");
    file.close();
}
