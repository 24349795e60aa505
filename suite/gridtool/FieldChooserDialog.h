#pragma once

#include <QDialog>

class QTableWidget;

namespace ui {
class DataGrid;
}

namespace gridtool {

class SettingsStore;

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
