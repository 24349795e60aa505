/*
 * Moves a test process's home, XDG folders and working directory into one temporary folder, and
 * exits with code 2 when that folder cannot be made or its working folder cannot be entered. The
 * folder is static, so a repeated call returns the same path.
 */
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace zytest {

QString isolateProcessHome()
{
    // Lives until exit: the folder goes with the process.
    static QTemporaryDir root(QDir::tempPath() + QStringLiteral("/zytest-home-XXXXXX"));
    if (!root.isValid()) {
        std::fprintf(stderr, "cannot make a test home: %s\n", qPrintable(root.errorString()));
        std::exit(2);
    }
    const struct
    {
        const char *variable;
        const char *folder;
    } homes[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "home/.config"},
        {"XDG_DATA_HOME", "home/.local/share"},
        {"XDG_CACHE_HOME", "home/.cache"},
        {"XDG_STATE_HOME", "home/.local/state"},
        {"XDG_RUNTIME_DIR", "runtime"},
    };
    QDir dir(root.path());
    for (const auto &h : homes) {
        dir.mkpath(QString::fromLatin1(h.folder));
        // With the root /tmp/zytest-home-abc, XDG_CACHE_HOME becomes
        // /tmp/zytest-home-abc/home/.cache. Each folder is made before its variable names it.
        qputenv(h.variable, QFile::encodeName(dir.filePath(QString::fromLatin1(h.folder))));
    }
    // Qt refuses a runtime folder others may enter.
    QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    dir.mkpath(QStringLiteral("work"));
    if (!QDir::setCurrent(dir.filePath(QStringLiteral("work")))) {
        std::fprintf(stderr, "cannot enter the test working folder\n");
        std::exit(2);
    }
    return root.path();
}

} // namespace zytest
