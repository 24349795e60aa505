#pragma once

#include "ConditionBuilder.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace gridtool {

class SettingsStore;

// Named queries of one user and key: the dialog's rows, kept as JSON under "Query:<name>".
// Loading matches each row against the key's fields and drops rows whose field or operator is
// unknown, so a changed definition or an edited file never brings in a field it does not have.
class StoredQueries
{
public:
    StoredQueries(SettingsStore &store, const QString &key);

    QStringList names() const;
    bool save(const QString &name, const QList<ConditionTerm> &terms);
    QList<ConditionTerm> load(const QString &name, const QList<QueryField> &fields) const;
    bool remove(const QString &name);

    static QString format(const QList<ConditionTerm> &terms);
    static QList<ConditionTerm> parse(const QString &text, const QList<QueryField> &fields);

private:
    SettingsStore &m_store;
    QString m_key;
};

} // namespace gridtool
