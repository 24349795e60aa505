#pragma once

// Pieces the grid dialogs share.

#include <QString>

class QDialog;
class QHBoxLayout;
class QPushButton;
class QWidget;

namespace ui {
struct GridColumn;
}

namespace gridtool {

// A push button with an object name that Enter does not press.
QPushButton *dialogButton(QWidget *parent, const char *name, const QString &text);

// OK and Cancel, right-aligned; OK is the default button so Enter accepts.
QHBoxLayout *okCancelRow(QDialog *dialog);

// A column's title on one line ("|" splits header levels), or its field name when it has none.
QString columnTitle(const ui::GridColumn &column);

} // namespace gridtool
