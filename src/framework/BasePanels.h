#pragma once

#include <QString>

class QFrame;
class QLabel;
class QWidget;

namespace ui {
class DataGrid;
}

// Panels of the base layouts (internal to the framework).
namespace basepanels {

// A panel with a lowered bevel (or none) whose children sit `border` pixels inside its edge.
QFrame *makePanel(QWidget *parent, const QString &name, bool lowered, int border = 0);

// The settings every grid of the family shares: fixed cells and footer in RGB(242, 249, 253)
// (16644594 in the suite's BGR form), one footer row, Song 12 px for cells, titles and
// footer.
void applyGridSettings(ui::DataGrid *grid);

// The status strip at the bottom (20 high) with the record-count panel (256 wide) on its left,
// then the labels "pnlCondition" and "pnlMessage" (see TfrmBaseA::ShowStatusMessage).
QFrame *makeStatusStrip(QWidget *parent, const QString &name, const QString &caption,
                        QLabel **recordCount);

// The strip's hint panel ("pnlHint", right of the record count), made at the first call: a
// screen says there why it shows nothing (a missing right).
QLabel *statusHint(QFrame *strip);

} // namespace basepanels
