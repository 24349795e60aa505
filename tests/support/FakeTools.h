#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace zytest {

// Points the system at the scripted fakes of the grid-tools and print libraries while it lives:
// ZY_LIBRARY_PATH names build/lib/fake (or another folder, see use()), and the scripts and logs
// the fakes read and write are files of a temporary folder (tests/support/fakegridtool,
// fakereportview).
class FakeTools
{
public:
    FakeTools()
    {
        m_previousPath = qgetenv("ZY_LIBRARY_PATH");
        use(QStringLiteral("fake"));
        qputenv("ZY_FAKE_GRIDTOOL_SCRIPT", path("gridtool.script").toUtf8());
        qputenv("ZY_FAKE_GRIDTOOL_LOG", path("gridtool.log").toUtf8());
        qputenv("ZY_FAKE_REPORTVIEW_SCRIPT", path("reportview.script").toUtf8());
        qputenv("ZY_FAKE_REPORTVIEW_LOG", path("reportview.log").toUtf8());
    }
    ~FakeTools()
    {
        if (m_previousPath.isNull())
            qunsetenv("ZY_LIBRARY_PATH");
        else
            qputenv("ZY_LIBRARY_PATH", m_previousPath);
        for (const char *name : {"ZY_FAKE_GRIDTOOL_SCRIPT", "ZY_FAKE_GRIDTOOL_LOG",
                                 "ZY_FAKE_REPORTVIEW_SCRIPT", "ZY_FAKE_REPORTVIEW_LOG"})
            qunsetenv(name);
    }
    FakeTools(const FakeTools &) = delete;
    FakeTools &operator=(const FakeTools &) = delete;

    // "fake": every entry point; "fake-missing": none of the gt*/rv* entry points; any other
    // folder name: a folder without the libraries.
    void use(const QString &folder)
    {
        qputenv("ZY_LIBRARY_PATH", (QStringLiteral(ZY_BUILD_LIB_DIR "/") + folder).toUtf8());
    }

    // Answers, one "entry=answer" line each.
    void script(const QStringList &lines) { write("gridtool.script", lines); }
    void scriptReportView(const QStringList &lines) { write("reportview.script", lines); }
    // Loads, calls with their tab-separated arguments, and unloads, in order.
    QStringList gridToolLog() const { return read("gridtool.log"); }
    QStringList reportViewLog() const { return read("reportview.log"); }
    // The calls of one grid-tools entry.
    QStringList calls(const QString &entry) const
    {
        QStringList out;
        for (const QString &line : gridToolLog())
            if (line.startsWith(entry + QLatin1Char('\t')))
                out << line;
        return out;
    }
    void clearLogs()
    {
        QFile::remove(path("gridtool.log"));
        QFile::remove(path("reportview.log"));
    }

private:
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    void write(const char *name, const QStringList &lines)
    {
        QFile file(path(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    }
    QStringList read(const char *name) const
    {
        QFile file(path(name));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        lines.removeAll(QString());
        return lines;
    }

    QTemporaryDir m_dir;
    QByteArray m_previousPath;
};

} // namespace zytest
