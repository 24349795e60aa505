// gridtool's condition builder: any typed value comes back as one literal that SQLite parses as
// exactly that value (one statement, no comment, no unbalanced quote), and a term over a column
// holding the value matches it; the data layer's grammar reads every built condition, and its
// written form finds the same rows.
#include "gridtool/ConditionBuilder.h"

#include "db/ConditionText.h"
#include "db/Error.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// A broken property aborts, so libFuzzer keeps the input; the line tells which one.
#define check(ok) ((ok) ? void() : (fprintf(stderr, "property failed: %s:%d: %s\n", __FILE__, \
                                            __LINE__, #ok), std::abort()))

QSqlDatabase &memoryDb()
{
    static QSqlDatabase db = [] {
        QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "fuzz");
        d.setDatabaseName(":memory:");
        check(d.open());
        return d;
    }();
    return db;
}

// The literal's own shape: quoted, every inner quote doubled.
bool wellFormed(const QString &literal)
{
    if (literal.size() < 2 || literal.front() != '\'' || literal.back() != '\'')
        return false;
    for (qsizetype i = 1; i + 1 < literal.size(); ++i) {
        if (literal.at(i) == '\'') {
            if (i + 2 >= literal.size() || literal.at(i + 1) != '\'')
                return false;
            ++i;
        }
    }
    return true;
}

QVariant scalar(const QString &sql, const QString *bound = nullptr)
{
    QSqlQuery q(memoryDb());
    check(q.prepare(sql)); // refuses a text of two statements
    if (bound)
        q.addBindValue(*bound);
    check(q.exec());
    check(q.next());
    const QVariant v = q.value(0);
    check(!q.next());
    return v;
}

// The condition as the data layer writes it anew; a built condition it refuses is a fault.
QString composed(const QString &condition)
{
    try {
        return db::composeCondition(condition, db::ColumnNames({"F"}), QStringLiteral("查询条件"));
    } catch (const db::Error &e) {
        fprintf(stderr, "refused: %s\n%s\n", qPrintable(condition), qPrintable(e.message()));
        check(false);
    }
    return {};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    new QCoreApplication(*argc, *argv); // never destroyed: see fuzz_codetree
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const QString value = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    if (value.contains(QChar(0)))
        return 0; // not a text a line edit can hold

    QString literal;
    if (gridtool::quoteLiteral(value, &literal)) {
        check(wellFormed(literal));
        check(scalar("select " + literal).toString() == value);
    }
    for (const bool leading : {false, true}) {
        QString pattern;
        if (gridtool::likeLiteral(value, leading, &pattern))
            check(scalar("select ? like " + pattern, &value).toInt() == 1);
    }

    // The dialog takes typed values without their surrounding blanks.
    const QString typed = value.trimmed();
    const gridtool::QueryField field{"F", "字段", gridtool::ValueType::Text};
    for (const auto op : {gridtool::Operator::Equal, gridtool::Operator::Contains,
                          gridtool::Operator::BeginsWith, gridtool::Operator::GreaterEqual}) {
        gridtool::ConditionTerm term;
        term.field = field;
        term.op = op;
        term.value = value;
        const auto built = gridtool::buildCondition({term});
        if (!built.ok)
            continue;
        check(scalar("select count(*) from (select ? as F) t where " + built.condition, &typed)
                  .toInt()
              == 1);
        check(scalar("select count(*) from (select ? as F) t where " + composed(built.condition),
                     &typed)
                  .toInt()
              == 1);
    }
    // Every field kind and operator, the value as the first and second value.
    for (const auto type : {gridtool::ValueType::Text, gridtool::ValueType::Integer,
                            gridtool::ValueType::Number}) {
        for (const auto op : gridtool::allOperators()) {
            gridtool::ConditionTerm term;
            term.field = {"F", "字段", type};
            term.op = op;
            term.value = value;
            term.value2 = value;
            const auto built = gridtool::buildCondition({term, term});
            if (!built.ok)
                continue;
            const QString sql = "select count(*) from (select ? as F) t where ";
            check(scalar(sql + composed(built.condition), &typed)
                  == scalar(sql + built.condition, &typed));
        }
    }
    return 0;
}
