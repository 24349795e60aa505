/*
 * Maps an engine to its backend class, as a new object the caller owns or as a shared constant
 * one.
 */
#include "db/Backend.h"

#include "db/PostgresBackend.h"
#include "db/SqliteBackend.h"

namespace db {

std::unique_ptr<Backend> Backend::make(Engine engine)
{
    switch (engine) {
    case Engine::Sqlite:
        return std::make_unique<detail::SqliteBackend>();
    case Engine::Postgres:
        return std::make_unique<detail::PostgresBackend>();
    }
    Q_UNREACHABLE();
    return nullptr;
}

const Backend &Backend::of(Engine engine)
{
    // Both are built on the first call, whichever engine is asked for, and later calls return the
    // same objects.
    static const detail::SqliteBackend sqlite;
    static const detail::PostgresBackend postgres;
    switch (engine) {
    case Engine::Sqlite:
        return sqlite;
    case Engine::Postgres:
        return postgres;
    }
    Q_UNREACHABLE();
    return sqlite;
}

} // namespace db
