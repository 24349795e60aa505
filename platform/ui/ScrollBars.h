#pragma once

#include "zyplatform_global.h"

class QAbstractScrollArea;
class QStyle;

namespace ui {

// The vertical scroll bar of a grid or tree paints through bandedScrollBarStyle()
// (ScrollBars.cpp says why): the same pixels, without the wait for Qt's thread pool that a tall
// scroll bar costs at every repaint.
ZYPLATFORM_EXPORT void paintScrollBarsInBands(QAbstractScrollArea *area);

// The application's style, with tall scroll bars painted in bands of at most 64 device lines.
ZYPLATFORM_EXPORT QStyle *bandedScrollBarStyle();

} // namespace ui
