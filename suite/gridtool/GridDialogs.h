#pragma once

#include "OrderText.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QTableWidget;

namespace ui {
class DataGrid;
}

namespace gridtool {

class SettingsStore;

// The locate dialog over the grid's visible columns: "1|field|value|caseFlag|partialFlag".
class FindDialog : public QDialog
{
    Q_OBJECT
public:
    FindDialog(QWidget *parent, ui::DataGrid *grid);
    QString result() const { return m_result; }
    void accept() override;

private:
    QComboBox *m_field;
    QLineEdit *m_value;
    QCheckBox *m_case;
    QCheckBox *m_partial;
    QString m_result = QStringLiteral("0");
};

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

// The column chooser: visibility, order and width of the grid's columns. Accepting changes the
// grid and stores its layout under the key.
class FieldChooserDialog : public QDialog
{
    Q_OBJECT
public:
    FieldChooserDialog(QWidget *parent, ui::DataGrid *grid, const QString &key,
                       SettingsStore *store);
    void accept() override;

private:
    void fill();
    void move(int delta);
    void checkAll(bool on);
    void restoreDesign();

    ui::DataGrid *m_grid;
    QString m_key;
    SettingsStore *m_store;
    QTableWidget *m_table;
};

} // namespace gridtool
