#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace zytest {

// Runs a command-line tool (pdftotext, unzip, zbarimg ...) to its end and returns what it wrote
// to standard output; a tool that fails or hangs fails the test.
inline QString runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": "
                               << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// What a program run by runProgram did: its exit code (-1 when it crashed or did not end)
// and its output.
struct ProgramRun
{
    int code = -1;
    QString out, err;
};

// Runs a program to its end, or kills it after timeoutMs, with nothing on its standard input.
inline ProgramRun runProgram(const QString &program, const QStringList &args,
                             int timeoutMs = 180000)
{
    QProcess p;
    p.start(program, args);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace zytest
