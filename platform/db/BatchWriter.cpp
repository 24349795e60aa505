/*
 * Passes a statement's values and runs to the writer that the database's backend makes, so the
 * engine's way is chosen once, at construction. The detail part adds the row-at-a-time forms: a
 * runEach() that binds and runs each row in turn, and a table filler that inserts through a
 * BatchWriter. The filler takes a row whole through add(), or value by value with endRow() to run
 * it. Its failed runs go to statementFailed() with the statement's text.
 */
#include "db/BatchWriter.h"

#include "db/Backend.h"
#include "db/BulkInsert.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/RowWriter.h"
#include "db/Statement.h"

namespace db {

BatchWriter::BatchWriter(const QSqlDatabase &connection, const QString &sql)
    : BatchWriter(detail::databaseNamed(connection.connectionName()), sql)
{ }

BatchWriter::BatchWriter(Database &database, const QString &sql)
    : m_writer(database.backend().writer(database, sql))
{ }

// Defaulted here, where RowWriter is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
BatchWriter::~BatchWriter() = default;

void BatchWriter::bindNull(int i)
{
    m_writer->bindNull(i);
}

void BatchWriter::bindInteger(int i, qint64 value)
{
    m_writer->bindInteger(i, value);
}

void BatchWriter::bindReal(int i, double value)
{
    m_writer->bindReal(i, value);
}

void BatchWriter::bindText(int i, QStringView text)
{
    m_writer->bindText(i, text);
}

void BatchWriter::bind(int i, const QVariant &value)
{
    m_writer->bind(i, value);
}

int BatchWriter::run()
{
    return m_writer->run();
}

int BatchWriter::run(const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        m_writer->bind(i, values.at(i));
    return m_writer->run();
}

bool BatchWriter::sendsAhead() const
{
    return m_writer->sendsAhead();
}

BatchWriter::Outcome BatchWriter::runEach(int rows, const std::function<void(int)> &bindRow)
{
    return m_writer->runEach(rows, bindRow);
}

namespace detail {

// If the second of three rows changes nothing, failedRow is 1, affected 0 and error empty, and the
// third row is never bound. bindRow() stands outside the try, so what it throws reaches the caller
// instead of the outcome.
RowWriter::Outcome RowWriter::runEach(int rows, const std::function<void(int)> &bindRow)
{
    Outcome out;
    for (int row = 0; row < rows; ++row) {
        bindRow(row);
        try {
            out.affected = run();
        } catch (const Error &e) {
            out.failedRow = row;
            out.error = e.message().trimmed();
            return out;
        }
        if (out.affected != 1) {
            out.failedRow = row;
            return out;
        }
    }
    out.affected = 1;
    return out;
}

namespace {

// One insert statement run per row.
class InsertFiller final : public TableFiller
{
public:
    // Table T with columns A and B gives "insert into T (A, B) values (?,?)": one marker per
    // column, the names written as given.
    InsertFiller(Database &database, const QString &table, const QStringList &columns)
        : m_database(database)
        , m_sql(QStringLiteral("insert into %1 (%2) values (%3)")
                    .arg(table, columns.join(QStringLiteral(", ")),
                         QStringList(columns.size(), QStringLiteral("?")).join(u',')))
    {
        try {
            m_writer = std::make_unique<BatchWriter>(database, m_sql);
        } catch (const ConnectionError &) {
            // Passed on unchanged; only the other errors are reported with the statement.
            throw;
        } catch (const Error &e) {
            statementFailed(m_database, e.message().trimmed(), m_sql, m_database.checkLost());
        }
    }

    void add(const QVariantList &row) override
    {
        try {
            m_writer->run(row);
        } catch (const Error &e) {
            statementFailed(m_database, e.message().trimmed(), m_sql, m_database.checkLost());
        }
    }

    // Bound straight into the writer, as add() binds them (a null text as an empty one).
    void text(QStringView value) override
    {
        m_writer->bindText(m_next++, value.isNull() ? QStringView(u"") : value);
    }
    void integer(qint64 value) override { m_writer->bindInteger(m_next++, value); }
    void endRow() override
    {
        // Reset before the run, so that a row that fails still leaves the next one starting at
        // column 0.
        m_next = 0;
        try {
            m_writer->run();
        } catch (const Error &e) {
            statementFailed(m_database, e.message().trimmed(), m_sql, m_database.checkLost());
        }
    }

    // Nothing is held back to send: add() and endRow() run each row at once.
    void finish() override { }

private:
    // Kept by reference for the error reports, so the database must outlive the filler.
    Database &m_database;
    int m_next = 0; // the column the next value binds to
    QString m_sql;
    std::unique_ptr<BatchWriter> m_writer;
};

} // namespace

std::unique_ptr<TableFiller> insertFiller(Database &database, const QString &table,
                                          const QStringList &columns)
{
    return std::make_unique<InsertFiller>(database, table, columns);
}

} // namespace detail

} // namespace db
