#pragma once

// Shared by the scripted fakes of the suite's libraries: answers come from a script file named
// by an environment variable (lines "entry=answer", the first line of an entry wins), and every
// load, call and unload is appended as one tab-separated line to a log file named by another.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace fake {

// The answer "THROW" makes an entry raise an error instead of answering.
inline constexpr const char *ThrowAnswer = "THROW";

inline std::optional<QString> answer(const char *scriptVariable, const char *entry)
{
    QFile file(qEnvironmentVariable(scriptVariable));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString prefix = QString::fromLatin1(entry) + QLatin1Char('=');
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).remove(QLatin1Char('\r'));
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    return std::nullopt;
}

inline void log(const char *logVariable, const QStringList &fields)
{
    QFile file(qEnvironmentVariable(logVariable));
    if (file.fileName().isEmpty() || !file.open(QIODevice::Append))
        return;
    file.write(fields.join(QLatin1Char('\t')).toUtf8() + '\n');
}

// Raises the scripted error when the answer says so.
inline void throwIfScripted(const std::optional<QString> &answer)
{
    if (answer && *answer == QLatin1String(ThrowAnswer))
        throw std::runtime_error("scripted failure");
}

inline QString text(const char *utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QStringLiteral("<null>");
}

inline QString objectText(const QObject *object)
{
    return object ? object->objectName() : QStringLiteral("<null>");
}

} // namespace fake
