#pragma once

#include "entry/Application.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

// Points the system at the scripted fakes of the grid-tools and print libraries while it lives:
// ZY_LIBRARY_PATH names build/lib/fake (or fake-missing), the scripts and logs are files of a
// temporary folder, and a host application object of its own ("hostApplication") is current.
class FakeLibraries
{
public:
    FakeLibraries()
    {
        m_previousPath = qgetenv("ZY_LIBRARY_PATH");
        use(QStringLiteral("fake"));
        qputenv("ZY_FAKE_GRIDTOOL_SCRIPT", path("gridtool.script").toUtf8());
        qputenv("ZY_FAKE_GRIDTOOL_LOG", path("gridtool.log").toUtf8());
        qputenv("ZY_FAKE_REPORTVIEW_SCRIPT", path("reportview.script").toUtf8());
        qputenv("ZY_FAKE_REPORTVIEW_LOG", path("reportview.log").toUtf8());
        m_host.setObjectName(QStringLiteral("hostApplication"));
        m_previousApplication = CurrentApplication();
        SetCurrentApplication(&m_host);
    }
    ~FakeLibraries()
    {
        SetCurrentApplication(m_previousApplication);
        qputenv("ZY_LIBRARY_PATH", m_previousPath);
        for (const char *name : {"ZY_FAKE_GRIDTOOL_SCRIPT", "ZY_FAKE_GRIDTOOL_LOG",
                                 "ZY_FAKE_REPORTVIEW_SCRIPT", "ZY_FAKE_REPORTVIEW_LOG"})
            qunsetenv(name);
    }

    // "fake": every entry point; "fake-missing": none of the gt*/rv* entry points; any other
    // folder name: a folder without the libraries.
    void use(const QString &folder)
    {
        qputenv("ZY_LIBRARY_PATH", (QStringLiteral(ZY_BUILD_LIB_DIR "/") + folder).toUtf8());
    }

    void scriptGridTool(const QStringList &lines) { write("gridtool.script", lines); }
    void scriptReportView(const QStringList &lines) { write("reportview.script", lines); }
    QStringList gridToolLog() const { return read("gridtool.log"); }
    QStringList reportViewLog() const { return read("reportview.log"); }
    void clearLogs()
    {
        QFile::remove(path("gridtool.log"));
        QFile::remove(path("reportview.log"));
    }

    QWidget *host() { return &m_host; }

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
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    QTemporaryDir m_dir;
    QByteArray m_previousPath;
    QWidget m_host;
    QWidget *m_previousApplication = nullptr;
};
