// The condition and order grammar (db/ConditionGrammar.h): every text it accepts is written
// anew to a text it accepts again with the same tree (and written the same way twice), and
// SQLite prepares that text as one statement that reads only the one table and calls no
// function but LIKE, which is how SQLite itself evaluates "like".
#include "db/ConditionGrammar.h"
#include "db/ConditionText.h"
#include "db/Error.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A broken property aborts, so libFuzzer keeps the input; the line tells which one.
#define check(ok) ((ok) ? void() : (fprintf(stderr, "property failed: %s:%d: %s\n", __FILE__, \
                                            __LINE__, #ok), std::abort()))

const db::ColumnNames &names()
{
    static const db::ColumnNames n({"a", "b", "PluCode", "Qty"}, {"A"});
    return n;
}

struct Seen
{
    int selects = 0;
    bool other = false; // anything but reading table A and calling like()
};

int authorize(void *data, int action, const char *arg1, const char *arg2, const char *,
              const char *)
{
    Seen &seen = *static_cast<Seen *>(data);
    switch (action) {
    case SQLITE_SELECT:
        ++seen.selects;
        break;
    case SQLITE_READ:
        if (!arg1 || std::strcmp(arg1, "A") != 0)
            seen.other = true;
        break;
    case SQLITE_FUNCTION: // arg2: the function's name
        if (!arg2 || std::strcmp(arg2, "like") != 0) {
            fprintf(stderr, "function called: %s\n", arg2 ? arg2 : "?");
            seen.other = true;
        }
        break;
    default:
        seen.other = true;
        break;
    }
    return SQLITE_OK;
}

sqlite3 *memoryDb()
{
    static sqlite3 *db = [] {
        sqlite3 *d = nullptr;
        check(sqlite3_open(":memory:", &d) == SQLITE_OK);
        check(sqlite3_exec(d, "create table A (a, b, PluCode, Qty)", nullptr, nullptr, nullptr)
              == SQLITE_OK);
        return d;
    }();
    return db;
}

// The statement the text is put into prepares, as one statement that only reads table A.
void preparesAsOneReadingStatement(const QString &sql)
{
    sqlite3 *db = memoryDb();
    Seen seen;
    sqlite3_set_authorizer(db, authorize, &seen);
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt, &tail);
    sqlite3_set_authorizer(db, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fprintf(stderr, "does not prepare: %s\n%s\n", sqlite3_errmsg(db), utf8.constData());
    check(rc == SQLITE_OK);
    check(stmt != nullptr);
    check(tail && *tail == '\0');
    check(sqlite3_stmt_readonly(stmt));
    sqlite3_finalize(stmt);
    check(seen.selects == 1);
    check(!seen.other);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));

    const db::grammar::ParsedCondition c = db::grammar::parseCondition(text, names());
    if (c.ok && !c.blank) {
        const QString sql = db::grammar::emitCondition(c.tree);
        const db::grammar::ParsedCondition again = db::grammar::parseCondition(sql, names());
        if (!again.ok)
            fprintf(stderr, "written: %s\nrefused: %s\n", qPrintable(sql),
                    qPrintable(again.problem));
        check(again.ok && !again.blank);
        check(again.tree == c.tree);
        check(db::grammar::emitCondition(again.tree) == sql);
        preparesAsOneReadingStatement(QStringLiteral("select 1 from A where 1 = 1 and ") + sql);
    }
    if (!c.ok)
        check(!c.problem.isEmpty());
    // The composed text is the written parse (or the fixed " 0=0 ", or nothing).
    try {
        const QString composed = db::composeCondition(text, names(), QStringLiteral("查询条件"));
        check(c.ok);
        if (text == QStringLiteral(" 0=0 "))
            check(composed == text);
        else
            check(composed == (c.blank ? QString() : db::grammar::emitCondition(c.tree)));
    } catch (const db::Error &) {
        check(!c.ok);
    }

    const db::grammar::ParsedOrder o = db::grammar::parseOrder(text, names());
    if (o.ok && !o.items.empty()) {
        const QString sql = db::grammar::emitOrder(o.items);
        const db::grammar::ParsedOrder again = db::grammar::parseOrder(sql, names());
        check(again.ok);
        check(again.items == o.items);
        check(db::grammar::emitOrder(again.items) == sql);
        preparesAsOneReadingStatement(QStringLiteral("select 1 from A order by ") + sql);
    }
    if (!o.ok)
        check(!o.problem.isEmpty());
    return 0;
}
