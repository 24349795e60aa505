#pragma once

#include "db/DataSet.h"

namespace db {

// Calls a stored procedure ("dbo.sKcShowHwPlu") with "@p" parameters. On PostgreSQL it is a
// PL/pgSQL function in schema dbo; on SQLite the body kept in the procedure catalogue table
// (zyProc) runs, with the condition and order texts put in their marked places. Procedures that
// take a condition text run inside a read-only transaction on PostgreSQL when the caller has
// none open, so that such a text can only ever read.
class ZYPLATFORM_EXPORT StoredProc : public DataSet
{
    Q_OBJECT
public:
    explicit StoredProc(QObject *parent = nullptr);
    ~StoredProc() override;

    void setDatabaseName(const QString &name);
    QString databaseName() const;
    void setProcName(const QString &name);
    QString procName() const;

    void setParam(const QString &name, const QVariant &value); // name with its "@"
    QVariant param(const QString &name) const;
    void clearParams();

    // Runs a procedure that returns no rows.
    void execProc();

protected:
    Fetched fetch() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace db
