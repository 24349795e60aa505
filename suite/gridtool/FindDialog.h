#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace ui {
class DataGrid;
}

namespace gridtool {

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

} // namespace gridtool
