#pragma once

#include "framework/ToolbarScreen.h"

class QFrame;
class QLabel;
class QSplitter;

namespace ui {
class DataGrid;
class TreeView;
} // namespace ui

// The tree-and-grid screen: a top panel, a tree on the left and a grid on the right with a
// splitter between them, and a record-count strip. The grid has no data source here; the screen
// binds its own.
class TfrmBaseARpt : public TfrmBaseA
{
    Q_OBJECT
public:
    explicit TfrmBaseARpt(QWidget *owner, const QString &name = QStringLiteral("frmBaseARpt"));

    QFrame *Panel1 = nullptr; // 41 high, empty
    QSplitter *Splitter1 = nullptr;
    QFrame *pnleft = nullptr; // 217 wide
    ui::TreeView *ftvItem = nullptr;
    QFrame *pnlRight = nullptr;
    ui::DataGrid *dgrdHead = nullptr;
    QFrame *Panel2 = nullptr; // status strip
    QLabel *pnlRecordcount = nullptr; // "记录数：" and the row count
};
