#pragma once

#include "zyplatform_global.h"

namespace db {

class Database;

// A transaction for the length of a scope: the constructor begins it, commit() commits it, and
// leaving the scope without a commit (an error on the way) rolls it back.
//
//   db::Transaction transaction(database);
//   ... statements ...
//   transaction.commit();
//
// Joining: a guard made with JoinOpen takes part in a transaction the caller has open already,
// and then neither commits nor rolls back (the caller's own guard does); it begins one of its
// own when none is open.
class ZYPLATFORM_EXPORT Transaction
{
public:
    enum Kind {
        Write,    // BEGIN IMMEDIATE on SQLite, so that another writer cannot slip in after a read
        ReadOnly, // the server refuses every write (PostgreSQL); a plain one on SQLite
    };
    enum Joining { OwnOnly, JoinOpen };

    // Throws db::Error when the transaction cannot begin (or, OwnOnly, when one is open).
    explicit Transaction(Database &database, Kind kind = Write, Joining joining = OwnOnly);
    ~Transaction(); // rolls back unless committed; never throws
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Commits (a joined guard leaves that to the caller). Throws db::Error when the commit
    // fails, and the transaction is rolled back then.
    void commit();
    // Whether this guard began the transaction (false when it joined the caller's).
    bool isOwn() const { return m_own; }

private:
    Database &m_database;
    bool m_own = false;
    bool m_done = false;
};

} // namespace db
