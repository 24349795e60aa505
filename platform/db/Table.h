#pragma once

#include "db/DataSet.h"

namespace db {

// All rows of one table, ordered by its key. post() and deleteCurrent() write at once through
// the key fields (each statement must touch exactly one row).
class ZYPLATFORM_EXPORT Table : public DataSet
{
    Q_OBJECT
public:
    explicit Table(QObject *parent = nullptr);
    ~Table() override;

    void setDatabaseName(const QString &name);
    QString databaseName() const;
    void setTableName(const QString &name);
    QString tableName() const;
    void setKeyFields(const QStringList &fields);

protected:
    Fetched fetch() override;
    void writeRow(const QVector<QVariant> &oldValues, const QVector<QVariant> &newValues) override;
    void removeRow(const QVector<QVariant> &oldValues) override;
    bool writesImmediately() const override { return true; }

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace db
