#pragma once

#include "ConditionBuilder.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace gridtool {

class SettingsStore;

// The query-condition dialog: rows of field, operator and value(s), joined by 并且/或者, and the
// user's named queries for the key. Accepting builds the condition (refusing values that do not
// fit, with a message) and leaves "1|condition|description" in result(); otherwise "0". The
// filter dialog is the same dialog building a filter text instead.
class QueryDialog : public QDialog
{
    Q_OBJECT
public:
    // Filter: the same rows build a filter text of the data set ("1|filter"); no stored queries.
    enum class Purpose { Condition, Filter };
    QueryDialog(QWidget *parent, const QString &key, const QList<QueryField> &fields,
                SettingsStore *store, Purpose purpose = Purpose::Condition);

    QString result() const { return m_result; }
    int rowCount() const;
    void addRow();
    void setRow(int row, const ConditionTerm &term);
    QList<ConditionTerm> terms() const; // rows with something to compare; blank rows left out

    void accept() override;

private:
    void removeCurrentRow();
    void clearRows();
    void updateRow(int row);
    void fillStored();
    void saveStored();
    void loadStored();
    void removeStored();
    QComboBox *combo(int row, int column) const;
    QLineEdit *edit(int row, int column) const;

    QString m_key;
    QList<QueryField> m_fields;
    SettingsStore *m_store;
    Purpose m_purpose;
    QTableWidget *m_table = nullptr;
    QComboBox *m_stored = nullptr;
    QLineEdit *m_storedName = nullptr;
    QPushButton *m_ok = nullptr;
    QString m_result = QStringLiteral("0");
};

} // namespace gridtool
