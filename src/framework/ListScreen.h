#pragma once

#include "framework/ToolbarScreen.h"

#include <QIcon>
#include <QList>

class QFrame;
class QLabel;

namespace db {
class DataSource;
class Query;
} // namespace db
namespace ui {
class DataGrid;
}

// The list screen: a top panel for the screen's own controls, a grid over a list query and a
// record-count strip. The screen sets the query's connection and statement before opening it.
class TfrmBaseACx : public TfrmBaseA
{
    Q_OBJECT
public:
    explicit TfrmBaseACx(QWidget *owner, const QString &name = QStringLiteral("frmBaseACx"));

    QFrame *pnlTop = nullptr; // 58 high, empty
    QFrame *Panel2 = nullptr;
    QFrame *pnlHead = nullptr;
    ui::DataGrid *dgrdHead = nullptr;
    db::DataSource *dsHead = nullptr;
    db::Query *qryHead = nullptr;
    QFrame *Panel1 = nullptr; // status strip
    QLabel *pnlRecordcount = nullptr; // "记录数：" and the row count
    QList<QIcon> imlBaseACx; // one icon for the screen's own use
};
