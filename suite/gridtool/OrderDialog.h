#pragma once

#include "OrderText.h"

#include <QDialog>

class QListWidget;
class QRadioButton;

namespace ui {
class DataGrid;
}

namespace gridtool {

// The sort dialog: the grid's columns, an ordering list with 升序/降序; "1|order text". The
// order offered at first is the one stored for the grid.
class OrderDialog : public QDialog
{
    Q_OBJECT
public:
    OrderDialog(QWidget *parent, ui::DataGrid *grid, const QList<OrderItem> &initial);
    QString result() const { return m_result; }
    QList<OrderItem> items() const;
    void addField(const QString &field, bool descending);
    void accept() override;

private:
    void addSelected();
    void removeSelected();
    void move(int delta);
    void setDirection(bool descending);
    void syncDirection();

    ui::DataGrid *m_grid;
    QListWidget *m_columns;
    QListWidget *m_order;
    QRadioButton *m_asc;
    QRadioButton *m_desc;
    QString m_result = QStringLiteral("0");
};

} // namespace gridtool
