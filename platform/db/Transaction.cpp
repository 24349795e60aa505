#include "db/Transaction.h"

#include "db/DataSet.h"
#include "db/Database.h"

namespace db {

Transaction::Transaction(Database &database, Kind kind, Joining joining)
    : m_database(database)
{
    // A running chunked load reads on the connection (on PostgreSQL inside a READ ONLY
    // transaction of its own): it ends before another transaction begins.
    DataSet::finishLoads();
    if (joining == JoinOpen && database.inTransaction())
        return;
    if (kind == ReadOnly)
        database.beginReadOnlyTransaction();
    else
        database.beginTransaction();
    m_own = true;
}

Transaction::~Transaction()
{
    if (m_own && !m_done)
        m_database.rollback();
}

void Transaction::commit()
{
    if (m_done)
        return;
    if (m_own)
        m_database.commit();
    // Stays false when the commit throws, so the destructor still rolls back.
    m_done = true;
}

} // namespace db
