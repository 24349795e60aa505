#pragma once

#include "db/DataSet.h"

namespace db {

// A statement held as lines with ":Name" parameters, run on the database named by
// databaseName() (Database::find). open() selects rows; exec() runs a statement and returns the
// rows affected. A statement of the form "Exec dbo.sProc :a,:b" runs that procedure on either
// engine (through the procedure catalogue on SQLite, the dbo function on PostgreSQL).
class ZYPLATFORM_EXPORT Query : public DataSet
{
    Q_OBJECT
public:
    explicit Query(QObject *parent = nullptr);
    ~Query() override;

    void setDatabaseName(const QString &name);
    QString databaseName() const;

    void setSql(const QStringList &lines);
    void addLine(const QString &line);
    void clearSql();
    QStringList sql() const;

    // Values bind as strings unless the QVariant holds another type; a null string binds ''.
    void bind(const QString &name, const QVariant &value);
    void bindNull(const QString &name);
    void clearBindings();

    int exec();
    int rowsAffected() const;

    // The statement carries a condition or order text from outside (the grid-tools dialogs):
    // open() then runs it where it cannot write (Backend::readGuarded: a transaction the server
    // keeps from writing; on SQLite it must be a read-only statement), the same guard the list
    // procedures have; an engine that cannot guard refuses it.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const;

protected:
    Fetched fetch() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace db
