#pragma once

#include "zyplatform_global.h"

#include <QIcon>
#include <QStyle>

namespace ui {

// Makes the installed freedesktop icon themes reachable (the off-screen platform only searches
// ":/icons"), keeps the desktop's icon theme and falls back to "Tango" (also the theme when
// the desktop names none). Safe to call more than once.
ZYPLATFORM_EXPORT void setupIconTheme();

// The theme's icon of that freedesktop name, else the style's standard pixmap; never null.
ZYPLATFORM_EXPORT QIcon themeIcon(const QString &freedesktopName,
                                  QStyle::StandardPixmap fallback = QStyle::SP_FileIcon);

} // namespace ui
