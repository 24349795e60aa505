#include "ui/Icons.h"

#include <QApplication>
#include <QHash>
#include <QPixmap>
#include <QStandardPaths>

namespace ui {

namespace {

// Every screen asks for the same few dozen icons: one QIcon per theme, name and fallback, so that
// what an icon has drawn once is drawn from its own cache on the next screen (each screen
// decoded its images anew). Dropped with the application object, while Qt can still free them.
using IconKey = std::pair<QString, int>;
QHash<IconKey, QIcon> *s_icons = nullptr;

void dropIcons()
{
    delete s_icons;
    s_icons = nullptr;
}

QIcon findIcon(const QString &freedesktopName, QStyle::StandardPixmap fallback);

} // namespace

void setupIconTheme()
{
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList dataDirs
        = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString &dir : dataDirs) {
        const QString icons = dir + QStringLiteral("/icons");
        if (!paths.contains(icons))
            paths << icons;
    }
    QIcon::setThemeSearchPaths(paths);
    // The desktop's theme first; Tango for what it lacks, or when the desktop names none.
    QIcon::setFallbackThemeName(QStringLiteral("Tango"));
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(QStringLiteral("Tango"));
}

QIcon themeIcon(const QString &freedesktopName, QStyle::StandardPixmap fallback)
{
    if (!QCoreApplication::instance())
        return findIcon(freedesktopName, fallback);
    if (!s_icons) {
        s_icons = new QHash<IconKey, QIcon>;
        qAddPostRoutine(dropIcons);
    }
    const IconKey key {QIcon::themeName() + u'\n' + QIcon::fallbackThemeName() + u'\n'
                           + freedesktopName,
                       int(fallback)};
    auto it = s_icons->constFind(key);
    if (it == s_icons->constEnd())
        it = s_icons->insert(key, findIcon(freedesktopName, fallback));
    return *it;
}

namespace {

QIcon findIcon(const QString &freedesktopName, QStyle::StandardPixmap fallback)
{
    // Qt keeps the name as a key of its process-wide icon cache. A literal of a module that is
    // unloaded later (the plug-in) would leave that key pointing into unmapped memory, so the
    // cache gets a copy of its own.
    const QString name(freedesktopName.constData(), freedesktopName.size());
    QIcon icon = QIcon::fromTheme(name);
    if (!icon.isNull())
        return icon;
    if (QStyle *style = QApplication::style())
        icon = style->standardIcon(fallback);
    if (!icon.isNull())
        return icon;
    // No style icon either: an empty 16x16 image keeps the icon usable in tool bars.
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

} // namespace

} // namespace ui
