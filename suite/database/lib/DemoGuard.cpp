// What a database holds that zydb demo did not make: the demo empties its tables, so a store's
// own groups, rights, departments or items would go without a word.
#include "database/lib/DemoCatalog.h"
#include "database/lib/Schema.h"
#include "database/lib/SqlRun.h"
#include "db/Database.h"

#include <QHash>
#include <QSet>

namespace zydb {

using namespace demodata;

namespace {

// Caps the rows quoted in one report line. Rows beyond it are still counted: with seven foreign
// rows the line says 7, quotes five and ends in " …".
constexpr int kExamples = 5;

// Trims each column and puts one blank between them, the same shape as the keys that scanForeign()
// builds from the catalogue. The result therefore serves both as a lookup key and as the example
// text shown to the user. A null column becomes an empty part.
QString joined(const QSqlQuery &query, int columns)
{
    QStringList parts;
    for (int c = 0; c < columns; ++c)
        parts << query.value(c).toString().trimmed();
    return parts.join(u' ');
}

// Collapses catalogue rows into a set for lookup; duplicate keys merge. The key function has to
// produce text in the form the database side is compared in: trimmed parts with one blank between
// them.
template<typename T, typename F> QSet<QString> keysOf(const T *rows, int n, F key)
{
    QSet<QString> out;
    for (int i = 0; i < n; ++i)
        out.insert(key(rows[i]));
    return out;
}

// The demo numbers its items from 10000001 and gives item n the bar code "69" or "20", n
// in ten digits and a check digit.
bool demoItem(const QString &code, const QString &barCode)
{
    // Text that is no number gives 0 with ok false, so the range test on n is never reached for
    // it.
    bool ok = false;
    const int n = code.toInt(&ok) - 10000000;
    // Code 10000012 gives n = 12, so characters 2 to 11 of a 13-character bar code must read
    // 0000000012. The two leading characters and the final digit are not compared. Code 10000000
    // gives n = 0 and is refused.
    return ok && code.size() == 8 && n >= 1 && barCode.size() == 13
        && barCode.mid(2, 10) == QStringLiteral("%1").arg(n, 10, 10, QChar(u'0'));
}

// Collects the outcome of a series of find() calls. Both lists grow together, one entry for each
// call that met a foreign row, so entry i of one belongs to entry i of the other and the report
// keeps the order of the calls.
class Finder
{
public:
    explicit Finder(db::Database &database)
        : m_c(database.connection())
    { }

    // The rows of sql (columns joined by a blank) that known does not accept, as one line.
    template<typename Accept>
    void find(const QString &what, const QString &unit, const QString &sql, int columns,
              Accept accept)
    {
        // The predicate receives the query itself, positioned on the current row, and reads the
        // columns it needs by index.
        QSqlQuery query = detail::run(m_c, sql);
        int count = 0;
        QStringList examples;
        while (query.next()) {
            if (accept(query))
                continue;
            // Counting comes before the comparison, so the first five rows are quoted and later
            // ones merely raise the count.
            if (++count <= kExamples)
                examples << joined(query, columns);
        }
        // A kind of data without foreign rows leaves no entry, so an empty report means that
        // nothing foreign was found.
        if (count == 0)
            return;
        // Unit and examples go in through one two-argument arg() call. A percent sign and digit in
        // a stored name are thus not taken for a further placeholder.
        QString line = QStringLiteral("%1 %2 %3：%4")
                           .arg(what)
                           .arg(count)
                           .arg(unit, examples.join(QStringLiteral("，")));
        if (count > kExamples)
            line += QStringLiteral(" …");
        m_lines << line;
        m_counts << QStringLiteral("%1 %2 %3").arg(what).arg(count).arg(unit);
    }
    QStringList lines() const { return m_lines; }
    QStringList counts() const { return m_counts; }

private:
    QSqlDatabase m_c;
    QStringList m_lines;
    QStringList m_counts;
};

// The single-column counterpart of joined(): trimmed, so padded codes still match the catalogue.
QString text(const QSqlQuery &q, int column)
{
    return q.value(column).toString().trimmed();
}

// Declared ahead because the two public functions below call it before its definition.
Finder scanForeign(db::Database &database);

} // namespace

// Runs the whole scan on each call; nothing is kept between this and foreignCounts(). Calling both
// reads the tables twice.
QStringList foreignRows(db::Database &database)
{
    return scanForeign(database).lines();
}

QStringList foreignCounts(db::Database &database)
{
    return scanForeign(database).counts();
}

namespace {

// Builds the demo's own data as sets first, then compares one table after another with them. It
// issues nothing but selects, so the database stays as it was.
Finder scanForeign(db::Database &database)
{
    // Shared by the catalogue calls below, each of which overwrites it. The set for one array must
    // be built before the next array is fetched.
    int n = 0;
    const Group *g = groups(&n);
    const QSet<QString> groupCodes = keysOf(g, n, [](const Group &x) { return QString(x.code); });
    const CodePair *m = memberships(&n);
    const QSet<QString> members = keysOf(
        m, n, [](const CodePair &x) { return QStringLiteral("%1 %2").arg(x.first, x.second); });
    const FuncRight *f = funcRights(&n);
    const QSet<QString> funcs = keysOf(
        f, n, [](const FuncRight &x) { return QStringLiteral("%1 %2").arg(x.group, x.function); });
    const ExtendedRight *e = extendedRights(&n);
    const QSet<QString> extended = keysOf(e, n, [](const ExtendedRight &x) {
        return QStringLiteral("%1 %2 %3").arg(x.group, x.function, x.code);
    });
    const CodePair *d = departmentRights(&n);
    const QSet<QString> deptRights = keysOf(d, n, [](const CodePair &x) {
        // The catalogue holds a department right with trailing blanks. The database side is
        // trimmed by joined(), so the key must be trimmed too or that right would be reported as
        // foreign.
        return QStringLiteral("%1 %2").arg(x.first, QString(x.second).trimmed());
    });
    const Department *dep = departments(&n);
    // Two sets for departments: the codes judge rows that refer to a department, code plus name
    // judges the department row itself. A store's department that happens to share a demo code but
    // has another name is thereby still reported.
    const QSet<QString> depCodes
        = keysOf(dep, n, [](const Department &x) { return QString(x.code); });
    const QSet<QString> depNames = keysOf(dep, n, [](const Department &x) {
        return QStringLiteral("%1 %2").arg(x.code, QString::fromUtf8(x.name));
    });
    const Location *loc = locations(&n);
    const QSet<QString> hwCodes = keysOf(loc, n, [](const Location &x) { return QString(x.code); });
    const QSet<QString> hwNames = keysOf(loc, n, [](const Location &x) {
        return QStringLiteral("%1 %2").arg(x.code, QString::fromUtf8(x.name));
    });
    QSet<QString> items; // the demo's items the database holds
    // Code and bar code are judged together here. The checks further down look up item codes alone
    // and rely on this set: a store's item 10000001 with a bar code of its own is not in it, so
    // its stock rows are reported too.
    for (QSqlQuery q = detail::run(database.connection(), "select PluCode, BarCode from tXtPlu");
         q.next();) {
        if (demoItem(text(q, 0), text(q, 1)))
            items.insert(text(q, 0));
    }
    const DemoUser *u = demoUsers(&n);
    QHash<QString, QString> userNames;
    for (int i = 0; i < n; ++i)
        userNames.insert(u[i].code, QString::fromUtf8(u[i].name));

    // Makes a predicate over the first two columns of a row. It holds a reference to the set,
    // which must outlive it; the sets are locals of this function and find() uses the predicate at
    // once.
    const auto pairIn = [](const QSet<QString> &set) {
        return [&set](const QSqlQuery &q) {
            return set.contains(joined(q, 2));
        };
    };
    Finder finder(database);
    // A group is recognised by its code alone, so a renamed demo group is not reported.
    finder.find(QStringLiteral("用户组"), QStringLiteral("个"),
                QStringLiteral("select UGrpCode from tXtUserGrp order by 1"), 1,
                [&](const QSqlQuery &q) { return groupCodes.contains(text(q, 0)); });
    finder.find(QStringLiteral("组成员"), QStringLiteral("条"),
                QStringLiteral("select UserCode, UGrpCode from tXtUserSub order by 1, 2"), 2,
                pairIn(members));
    finder.find(QStringLiteral("功能权限"), QStringLiteral("条"),
                QStringLiteral("select UGrpCode, FunCode from tXtRightFunc order by 1, 2"), 2,
                pairIn(funcs));
    finder.find(QStringLiteral("扩展功能权限"), QStringLiteral("条"),
                QStringLiteral("select UGrpCode, FunCode, FunExCode from tXtRightFuncEx"
                               " order by 1, 2, 3"),
                3, [&](const QSqlQuery &q) { return extended.contains(joined(q, 3)); });
    finder.find(QStringLiteral("部门权限"), QStringLiteral("条"),
                QStringLiteral("select UserCode, DepCode from tXtRightDept order by 1, 2"), 2,
                pairIn(deptRights));
    // Users of the demo's codes are made anew; other users stay (without the rights above).
    finder.find(QStringLiteral("用户（将被演示用户替换）"), QStringLiteral("个"),
                QStringLiteral("select UserCode, UserName from tXtUser order by 1"), 2,
                [&](const QSqlQuery &q) {
                    // An unknown user code is accepted, as that user stays. What gets reported is
                    // a demo code that carries a different name, because that person's row would
                    // be replaced.
                    const auto it = userNames.constFind(text(q, 0));
                    return it == userNames.cend() || it.value() == text(q, 1);
                });
    finder.find(QStringLiteral("部门"), QStringLiteral("个"),
                QStringLiteral("select DepCode, DepName from tBmDept order by 1"), 2,
                pairIn(depNames));
    finder.find(QStringLiteral("货位"), QStringLiteral("个"),
                QStringLiteral("select HwCode, HwName from tBmHw order by 1"), 2, pairIn(hwNames));
    // The name is selected for the quoted example; the decision rests on the item code.
    finder.find(QStringLiteral("商品"), QStringLiteral("个"),
                QStringLiteral("select PluCode, PluName from tXtPlu order by 1"), 2,
                [&](const QSqlQuery &q) { return items.contains(text(q, 0)); });
    // Both halves must belong to the demo: a demo item stocked in a store's department counts as
    // foreign.
    const auto itemOfDepartment = [&](const QSqlQuery &q) {
        return items.contains(text(q, 0)) && depCodes.contains(text(q, 1));
    };
    finder.find(QStringLiteral("库存记录"), QStringLiteral("条"),
                QStringLiteral("select PluCode, DepCode from tXtKc order by 1, 2"), 2,
                itemOfDepartment);
    finder.find(QStringLiteral("库存辅助信息"), QStringLiteral("条"),
                QStringLiteral("select PluCode, DepCode from tXtKcAuxInfor order by 1, 2"), 2,
                itemOfDepartment);
    finder.find(QStringLiteral("货位商品"), QStringLiteral("条"),
                QStringLiteral("select HwCode, PluCode, DepCode from tKcHwPlu order by 1, 2, 3"), 3,
                [&](const QSqlQuery &q) {
                    return hwCodes.contains(text(q, 0)) && items.contains(text(q, 1))
                        && depCodes.contains(text(q, 2));
                });
    // The row links two items, and one that is not the demo's is enough to report it.
    finder.find(QStringLiteral("以盘定销"), QStringLiteral("条"),
                QStringLiteral("select DepCode, PdPluCode, XsPluCode from tKcYpDx"
                               " order by 1, 2, 3"),
                3, [&](const QSqlQuery &q) {
                    return depCodes.contains(text(q, 0)) && items.contains(text(q, 1))
                        && items.contains(text(q, 2));
                });
    return finder;
}

} // namespace

} // namespace zydb
