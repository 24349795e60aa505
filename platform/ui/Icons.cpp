#include "ui/Icons.h"

#include <QApplication>
#include <QPixmap>
#include <QStandardPaths>

namespace ui {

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

} // namespace ui
