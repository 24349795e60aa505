#pragma once

#include "zyplatform_global.h"

#include <QFont>

namespace ui {

// The screens' font: "宋体" (SimSun) when installed, else an installed Song/Ming face (such as
// "AR PL UMing CN"), else the default family; always at the given pixel size.
ZYPLATFORM_EXPORT QFont songFont(int pixelSize = 12);

// The family songFont() uses.
ZYPLATFORM_EXPORT QString songFamily();

} // namespace ui
