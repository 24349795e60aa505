#pragma once

// Internal to the data layer: one statement run for many rows of parameters on SQLite, bound and
// stepped straight through sqlite3 on the Qt connection's own handle, so that a save of
// thousands of rows pays no QVariant list, bound-value copy or driver bookkeeping per row.

#include "zyplatform_global.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace db::detail {

class ZYPLATFORM_EXPORT LiteBatch
{
public:
    // The sqlite3 handle of an open SQLite connection; null for any other.
    static sqlite3 *handleOf(const QSqlDatabase &connection);

    // sql has "?" markers for the parameters. Throws db::Error (the driver's wording) when the
    // statement does not prepare.
    LiteBatch(sqlite3 *db, const QString &sql);
    ~LiteBatch();
    LiteBatch(const LiteBatch &) = delete;
    LiteBatch &operator=(const LiteBatch &) = delete;

    int parameterCount() const;

    // Parameter i (from 0) of the next run; each value is copied as it is bound.
    void bindNull(int i);
    void bindInteger(int i, qint64 value);
    void bindReal(int i, double value);
    void bindText(int i, QStringView text);
    // A value as Qt's SQLite driver binds it (a null or invalid one as NULL).
    void bind(int i, const QVariant &value);

    // Runs the statement with the values bound: the rows it changed, or -1 when it failed
    // (error() then says why, worded as the driver words it).
    int run();
    QString error() const { return m_error; }

private:
    void bound(int code);

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    int m_bindError = 0; // the first failed bind since the last run
    std::vector<std::string> m_texts; // per parameter: its text as bound (UTF-8)
    QString m_error;
};

} // namespace db::detail
