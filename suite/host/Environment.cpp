#include "host/Environment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstring>

#include <sys/stat.h>

namespace host {

namespace {

const char *const DesktopName = "zyhost";

} // namespace

void identifyApplication()
{
    QCoreApplication::setApplicationName("zyhost");
    QCoreApplication::setApplicationVersion(ZY_VERSION);
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // The launcher finds the desktop entry (and its icon) by this name.
        QGuiApplication::setDesktopFileName(DesktopName);
        QGuiApplication::setWindowIcon(QIcon::fromTheme(DesktopName, QIcon(":/host/zyhost-48.png")));
    }
}

bool asksForHelpOrVersion(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        for (const char *option : {"-h", "--help", "-?", "--help-all", "-v", "--version"})
            if (std::strcmp(a, option) == 0)
                return true;
    }
    return false;
}

bool loadQtTranslations(QCoreApplication *app, QString *error)
{
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Owned by the application: it stays installed for every window of the process.
    auto *translator = new QTranslator(app);
    if (!translator->load("qtbase_zh_CN", dir)) {
        delete translator;
        *error = QString("找不到 Qt 的中文翻译 %1/qtbase_zh_CN.qm（软件包 qt6-translations-l10n）")
                     .arg(dir);
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

QString defaultWorkDir()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // Relative values are to be ignored, as the XDG base directory rules say.
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + "/.local/state";
    return state + "/zy";
}

bool enterWorkDir(const QString &dir, QString *error)
{
    const QString path = dir.isEmpty() ? defaultWorkDir() : dir;
    if (!QFileInfo(path).isDir()) {
        if (!QDir().mkpath(path)) {
            *error = QString("无法建立工作目录“%1”").arg(path);
            return false;
        }
        // Only the default folder is ours to make private; a given one keeps its mode.
        if (dir.isEmpty())
            ::chmod(QFile::encodeName(path).constData(), S_IRWXU);
    }
    if (!QDir::setCurrent(path)) {
        *error = QString("无法进入工作目录“%1”").arg(path);
        return false;
    }
    return true;
}

} // namespace host
