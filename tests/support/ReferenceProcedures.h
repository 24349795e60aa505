#pragma once

#include <QString>

namespace db {
class Database;
}

// The list procedures as the release before migration 009 shipped them (bench/reference),
// installed beside the current ones as dbo.zyRefShowHwPlu and dbo.zyRefShowYpDxPlu: the tests
// and benchmarks compare the current statements with them. On PostgreSQL grantTo (a role)
// may run them.
namespace zytest {

void installReferenceProcedures(db::Database &database, const QString &grantTo = {});

// The reference file of the connection's engine ("list_procedures.<engine>.sql").
QString referenceProceduresFile(db::Database &database);

} // namespace zytest
