#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QTableView;

namespace gridtool {

class PickerModel;

// The row picker: the rows of "select <fields> from <table text>" on the plug-in's connection,
// a search box that narrows the list as the user types, sortable columns, Enter to choose and
// Esc to cancel; one row, or many (check boxes, or the selected rows when none is checked).
// The answer is "1|v1+v2|w1+w2" (values trimmed), or "0".
class PickerDialog : public QDialog
{
    Q_OBJECT
public:
    PickerDialog(QWidget *parent, const QStringList &titles, bool multi, int returnedFields);

    // Fills the list from the database named alias; false with a message text when it cannot.
    bool load(const QString &alias, const QString &tableText, const QStringList &fields,
              QString *error);
    PickerModel *model() const { return m_model; }
    QString result() const { return m_result; }
    void accept() override;

    // What a value must not hold to come back whole: rows of many are split at blanks too.
    static QString refusedCharacters(bool multi);

private:
    void updateStatus();

    bool m_multi;
    int m_returnedFields;
    PickerModel *m_model;
    QLineEdit *m_search;
    QTableView *m_view;
    QLabel *m_status;
    QString m_result = QStringLiteral("0");
};

} // namespace gridtool
