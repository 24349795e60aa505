#include "db/Statement.h"

#include "db/Database.h"
#include "db/Error.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace db {

double roundFixed(double value)
{
    if (!std::isfinite(value))
        return value;
    return std::round(value * 10000.0) / 10000.0;
}

namespace detail {

namespace {

bool isNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

QString shortSql(const QString &sql)
{
    QString s = sql.simplified();
    if (s.size() > 300)
        s = s.left(300) + QStringLiteral("…");
    return s;
}

sqlite3_stmt *sqliteStatement(QSqlQuery &query)
{
    const QSqlResult *result = query.result();
    if (!result)
        return nullptr;
    const QVariant h = result->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt *const *>(h.constData());
}

// The PostgreSQL driver's result of the current row: it holds every value of the row as text.
PGresult *postgresResult(const QSqlQuery &query)
{
    const QSqlResult *result = query.result();
    if (!result)
        return nullptr;
    const QVariant h = result->handle();
    // The driver registers the pointer under libpq's struct name.
    if (!h.isValid()
        || (qstrcmp(h.typeName(), "pg_result*") != 0 && qstrcmp(h.typeName(), "PGresult*") != 0))
        return nullptr;
    return *static_cast<PGresult *const *>(h.constData());
}

// How a PostgreSQL column's text is turned into its value without the driver's general
// conversion; None leaves the column to the driver.
enum class PgRead : quint8 { None, Text, Integer, Bool, Float, Fixed, Date };

PgRead postgresRead(int oid)
{
    switch (oid) {
    case 25: // text
    case 1042: // bpchar
    case 1043: // varchar
        return PgRead::Text;
    case 20: // int8
    case 21: // int2
    case 23: // int4
        return PgRead::Integer;
    case 16: // bool
        return PgRead::Bool;
    case 700: // float4
    case 701: // float8
        return PgRead::Float;
    case 1700: // numeric
        return PgRead::Fixed;
    case 1082: // date
        return PgRead::Date;
    default:
        return PgRead::None;
    }
}

// A date in the server's ISO output: yyyy-mm-dd, years of more digits beyond 9999 and " BC"
// after dates before the common era (the driver's own parse reads those as the same year AD).
// Anything else (infinity) is left to the driver.
QDate isoDate(const char *text, int length)
{
    int p = 0;
    int year = 0;
    while (p < length && p < 7 && text[p] >= '0' && text[p] <= '9')
        year = year * 10 + (text[p++] - '0');
    if (p < 4 || p + 6 > length || text[p] != '-' || text[p + 3] != '-')
        return QDate();
    auto two = [&](int from) {
        const int a = text[from] - '0';
        const int b = text[from + 1] - '0';
        return a >= 0 && a <= 9 && b >= 0 && b <= 9 ? a * 10 + b : -1;
    };
    const int month = two(p + 1);
    const int day = two(p + 4);
    const int rest = length - (p + 6);
    if (rest == 0)
        return QDate(year, month, day);
    if (rest == 3 && std::memcmp(text + p + 6, " BC", 3) == 0)
        return QDate(-year, month, day);
    return QDate();
}

// Field type of a declared SQLite column type, following SQLite's own affinity rules plus the
// names that mean fixed-point and date.
FieldType sqliteType(const QByteArray &declared, QMetaType::Type fallback, int *size)
{
    const QByteArray t = declared.toLower();
    *size = 0;
    if (t.isEmpty()) {
        switch (fallback) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Bool:
            return FieldType::Integer;
        case QMetaType::Double:
            return FieldType::Float;
        default:
            return FieldType::Text;
        }
    }
    if (t.contains("int") || t.startsWith("bool"))
        return FieldType::Integer;
    if (t.startsWith("date"))
        return FieldType::Date;
    if (t.contains("char") || t.contains("clob") || t.contains("text")) {
        const int open = t.indexOf('(');
        if (open >= 0)
            *size = t.mid(open + 1, t.indexOf(')', open) - open - 1).trimmed().toInt();
        return FieldType::Text;
    }
    if (t.contains("real") || t.contains("floa") || t.contains("doub"))
        return FieldType::Float;
    if (t.startsWith("numeric") || t.startsWith("decimal") || t.startsWith("money"))
        return FieldType::Fixed;
    return FieldType::Text;
}

FieldType postgresType(int oid)
{
    switch (oid) {
    case 16: // bool
    case 20: // int8
    case 21: // int2
    case 23: // int4
    case 26: // oid
        return FieldType::Integer;
    case 700: // float4
    case 701: // float8
        return FieldType::Float;
    case 790: // money
    case 1700: // numeric
        return FieldType::Fixed;
    case 1082: // date
        return FieldType::Date;
    default:
        return FieldType::Text;
    }
}

} // namespace

bool isIdentifier(const QString &text, bool dotted)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    static const QRegularExpression withSchema(
        QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"));
    return (dotted ? withSchema : plain).match(text).hasMatch();
}

Placeholders parsePlaceholders(const QString &sql)
{
    Placeholders out;
    out.sql.reserve(sql.size());
    const int n = sql.size();
    int i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A quoted text or name, its quote doubled inside.
            int j = i + 1;
            while (j < n) {
                if (sql.at(j) == c) {
                    if (j + 1 < n && sql.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out.sql += sql.mid(i, j + 1 - i);
            i = j + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            int j = sql.indexOf(QLatin1Char('\n'), i);
            if (j < 0)
                j = n;
            out.sql += sql.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            int j = sql.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out.sql += sql.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('$') && i + 1 < n
                   && (sql.at(i + 1) == QLatin1Char('$') || isNameStart(sql.at(i + 1)))) {
            // A PostgreSQL dollar-quoted text: $tag$ ... $tag$.
            int j = i + 1;
            while (j < n && isNameChar(sql.at(j)))
                ++j;
            if (j < n && sql.at(j) == QLatin1Char('$')) {
                const QString tag = sql.mid(i, j - i + 1);
                const int end = sql.indexOf(tag, j + 1);
                const int stop = end < 0 ? n : end + tag.size();
                out.sql += sql.mid(i, stop - i);
                i = stop;
            } else {
                out.sql += sql.mid(i, j - i);
                i = j;
            }
        } else if (c == QLatin1Char(';')) {
            // Only one statement per text: what follows a semicolon must be blank.
            int j = i + 1;
            while (j < n && sql.at(j).isSpace())
                ++j;
            if (j < n)
                out.several = true;
            out.sql += c;
            ++i;
        } else if (c == QLatin1Char(':')) {
            if (i + 1 < n && sql.at(i + 1) == QLatin1Char(':')) {
                out.sql += QLatin1String("::");
                i += 2;
            } else if (i + 1 < n && isNameStart(sql.at(i + 1))
                       && !(i > 0 && isNameChar(sql.at(i - 1)))) {
                int j = i + 1;
                while (j < n && isNameChar(sql.at(j)))
                    ++j;
                out.names << sql.mid(i + 1, j - i - 1);
                out.sql += QLatin1Char('?');
                i = j;
            } else {
                out.sql += c;
                ++i;
            }
        } else {
            out.sql += c;
            ++i;
        }
    }
    return out;
}

QVariant bindable(const QVariant &value)
{
    if (!value.isValid())
        return QVariant();
    if (value.typeId() == QMetaType::QString && value.toString().isNull())
        return QVariant(QStringLiteral(""));
    return value;
}

Database &databaseNamed(const QString &name)
{
    Database *db = Database::find(name);
    if (!db)
        throw Error(QStringLiteral("没有名为“%1”的数据库连接").arg(name));
    return *db;
}

QSqlQuery run(Database &db, const QString &sql, const Resolver &valueOf, bool reads,
              const std::function<void(QSqlQuery &)> &check,
              QSql::NumericalPrecisionPolicy precision)
{
    const Placeholders p = parsePlaceholders(sql);
    // QPSQL runs a text of several statements when it formats the values into the text itself.
    if (p.several)
        throw Error(QStringLiteral("一次只能执行一条语句（语句：%1）").arg(shortSql(sql)));
    QVector<QVariant> values;
    values.reserve(p.names.size());
    for (const QString &name : p.names)
        values << bindable(valueOf ? valueOf(name) : QVariant());

    for (int attempt = 0;; ++attempt) {
        db.ensureOpen();
        QSqlQuery q(db.connection());
        q.setForwardOnly(true);
        // Numbers come as doubles straight from the driver's own parse: every fixed-point value
        // becomes a rounded double anyway, and a text per value would only be parsed again.
        q.setNumericalPrecisionPolicy(precision);
        bool ok = q.prepare(p.sql);
        if (ok) {
            if (check)
                check(q);
            for (const QVariant &v : values)
                q.addBindValue(v);
            ok = q.exec();
        }
        if (ok)
            return q;
        const QString why = q.lastError().text().trimmed();
        q = QSqlQuery();
        if (db.checkLost()) {
            if (reads && attempt == 0 && !db.inTransaction())
                continue;
            throw ConnectionError(QStringLiteral("与数据库“%1”的连接已断开：%2（语句：%3）")
                                      .arg(db.aliasName(), why, shortSql(sql)));
        }
        throw Error(QStringLiteral("语句执行失败：%1（语句：%2）").arg(why, shortSql(sql)));
    }
}

QVariant convertTo(const QVariant &value, FieldType type, bool *ok)
{
    if (ok)
        *ok = true;
    if (value.isNull())
        return QVariant();
    const int id = value.typeId();
    switch (type) {
    case FieldType::Text:
        if (id == QMetaType::QString)
            return value;
        if (id == QMetaType::QDateTime)
            return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (id == QMetaType::QDate)
            return value.toDate().toString(Qt::ISODate);
        if (id == QMetaType::QByteArray)
            return QString::fromUtf8(value.toByteArray());
        return value.toString();
    case FieldType::Integer: {
        if (id == QMetaType::LongLong)
            return value;
        if (id == QMetaType::Int || id == QMetaType::Bool || id == QMetaType::UInt
            || id == QMetaType::ULongLong)
            return QVariant(value.toLongLong());
        if (id == QMetaType::Double || id == QMetaType::Float) {
            const double d = value.toDouble();
            if (d != std::floor(d) || !std::isfinite(d)) {
                if (ok)
                    *ok = false;
                return QVariant();
            }
            return QVariant(static_cast<qlonglong>(d));
        }
        const QString s = value.toString().trimmed();
        if (s.isEmpty())
            return QVariant();
        bool good = false;
        const qlonglong v = s.toLongLong(&good);
        if (!good) {
            if (ok)
                *ok = false;
            return QVariant();
        }
        return QVariant(v);
    }
    case FieldType::Fixed:
    case FieldType::Float: {
        double d = 0;
        if (id == QMetaType::Double || id == QMetaType::LongLong || id == QMetaType::Int
            || id == QMetaType::Float || id == QMetaType::UInt || id == QMetaType::ULongLong) {
            d = value.toDouble();
        } else {
            const QString s = value.toString().trimmed();
            if (s.isEmpty())
                return QVariant();
            bool good = false;
            d = s.toDouble(&good);
            if (!good) {
                if (ok)
                    *ok = false;
                return QVariant();
            }
        }
        return QVariant(type == FieldType::Fixed ? roundFixed(d) : d);
    }
    case FieldType::Date: {
        if (id == QMetaType::QDate)
            return value;
        if (id == QMetaType::QDateTime)
            return QVariant(value.toDateTime().date());
        const QString s = value.toString().trimmed();
        if (s.isEmpty())
            return QVariant();
        // The common stored form yyyy-MM-dd, read without building a second string.
        if (s.size() >= 10 && s.at(4) == QLatin1Char('-') && s.at(7) == QLatin1Char('-')) {
            auto digits = [&](int from, int count) {
                int v = 0;
                for (int i = from; i < from + count; ++i) {
                    const int c = s.at(i).unicode() - '0';
                    if (c < 0 || c > 9)
                        return -1;
                    v = v * 10 + c;
                }
                return v;
            };
            const QDate quick(digits(0, 4), digits(5, 2), digits(8, 2));
            if (quick.isValid())
                return QVariant(quick);
        }
        QDate date = QDate::fromString(s.left(10), Qt::ISODate);
        if (!date.isValid())
            date = QDate::fromString(s.left(10), QStringLiteral("yyyy/MM/dd"));
        if (!date.isValid()) {
            if (ok)
                *ok = false;
            return QVariant();
        }
        return QVariant(date);
    }
    }
    return value;
}

bool sqliteReadOnly(QSqlQuery &query)
{
    sqlite3_stmt *stmt = sqliteStatement(query);
    return stmt && sqlite3_stmt_readonly(stmt) != 0;
}

Rows readAll(QSqlQuery &q, Engine engine, int spare)
{
    Rows out;
    const QSqlRecord rec = q.record();
    const int n = rec.count();
    out.fields.resize(n);
    sqlite3_stmt *stmt = engine == Engine::Sqlite ? sqliteStatement(q) : nullptr;
    for (int i = 0; i < n; ++i) {
        const QSqlField f = rec.field(i);
        FieldDef &def = out.fields[i];
        def.name = f.name();
        if (engine == Engine::Sqlite) {
            const char *declared = stmt ? sqlite3_column_decltype(stmt, i) : nullptr;
            def.type
                = sqliteType(QByteArray(declared), QMetaType::Type(f.metaType().id()), &def.size);
        } else {
            def.type = postgresType(f.typeID());
            if (def.type == FieldType::Text && f.length() > 0)
                def.size = f.length();
        }
    }
    // How each column is read is chosen once: a value that already has the column's type is
    // moved into the row as it is, and only the others go through the general conversion.
    QVector<FieldType> types(n);
    for (int i = 0; i < n; ++i)
        types[i] = out.fields[i].type;
    // On PostgreSQL the common types are read straight from the text of the driver's result:
    // the driver would otherwise build a value of its own per column, which is then converted
    // again or thrown away for the one above it.
    std::vector<PgRead> pgReads(size_t(n), PgRead::None);
    if (engine == Engine::Postgres) {
        for (int i = 0; i < n; ++i)
            pgReads[size_t(i)] = postgresRead(rec.field(i).typeID());
    }
    bool pgChecked = engine != Engine::Postgres;
    bool pgDirect = false;
    const int width = n + std::max(0, spare);
    // A text equal to the one above it in its column shares that one's data: flags, units and
    // department codes repeat all down a list, and a list holds its rows for as long as it is
    // open.
    QVector<QVariant> above(n);
    std::vector<std::string> aboveText(n); // its bytes, for texts read from PostgreSQL
    auto store = [&](QVector<QVariant> &row, int i, QVariant v) {
        const int id = v.typeId();
        switch (types.at(i)) {
        case FieldType::Text:
            if (id == QMetaType::QString && !v.isNull()) {
                QVariant &last = above[i];
                if (last.isValid()
                    && *static_cast<const QString *>(last.constData())
                           == *static_cast<const QString *>(v.constData())) {
                    row.append(last);
                } else {
                    last = v;
                    row.append(std::move(v));
                }
                return;
            }
            break;
        case FieldType::Integer:
            if (id == QMetaType::LongLong && !v.isNull()) {
                row.append(std::move(v));
                return;
            }
            break;
        case FieldType::Fixed:
            if (id == QMetaType::Double && !v.isNull()) {
                row.append(QVariant(roundFixed(*static_cast<const double *>(v.constData()))));
                return;
            }
            break;
        case FieldType::Float:
            if (id == QMetaType::Double && !v.isNull()) {
                row.append(std::move(v));
                return;
            }
            break;
        case FieldType::Date:
            break;
        }
        row.append(convertTo(v, types.at(i)));
    };
    // One value read from the PostgreSQL result's text; false leaves it to the driver.
    auto readPg = [&](QVector<QVariant> &row, int i, const PGresult *res, int at) {
        if (pgReads[size_t(i)] == PgRead::None)
            return false;
        if (PQgetisnull(res, at, i)) {
            row.append(QVariant());
            return true;
        }
        const char *text = PQgetvalue(res, at, i);
        const int length = PQgetlength(res, at, i);
        switch (pgReads[size_t(i)]) {
        case PgRead::None:
            return false;
        case PgRead::Text: {
            std::string &bytes = aboveText[size_t(i)];
            QVariant &last = above[i];
            if (last.isValid() && bytes.size() == size_t(length)
                && std::memcmp(bytes.data(), text, size_t(length)) == 0) {
                row.append(last);
            } else {
                bytes.assign(text, size_t(length));
                last = QVariant(QString::fromUtf8(text, length));
                row.append(last);
            }
            return true;
        }
        case PgRead::Integer: {
            long long v = 0;
            const auto [end, ec] = std::from_chars(text, text + length, v);
            if (ec != std::errc() || end != text + length)
                return false;
            row.append(QVariant(qlonglong(v)));
            return true;
        }
        case PgRead::Bool:
            row.append(QVariant(qlonglong(text[0] == 't' ? 1 : 0)));
            return true;
        case PgRead::Float:
        case PgRead::Fixed: {
            double v = 0;
            const auto [end, ec] = std::from_chars(text, text + length, v);
            if (ec != std::errc() || end != text + length)
                return false;
            row.append(QVariant(pgReads[size_t(i)] == PgRead::Fixed ? roundFixed(v) : v));
            return true;
        }
        case PgRead::Date: {
            const QDate date = isoDate(text, length);
            if (!date.isValid())
                return false;
            row.append(QVariant(date));
            return true;
        }
        }
        return false;
    };
    while (q.next()) {
        const PGresult *res = nullptr;
        int at = 0;
        if (!pgChecked) {
            // The driver hands out its result in text form; anything else goes through it.
            pgChecked = true;
            const PGresult *first = postgresResult(q);
            pgDirect = first != nullptr;
            for (int i = 0; pgDirect && i < n; ++i)
                pgDirect = PQfformat(first, i) == 0;
        }
        if (pgDirect) {
            res = postgresResult(q);
            // Row by row the driver's result holds just the current row.
            at = q.isForwardOnly() ? 0 : q.at();
        }
        QVector<QVariant> row;
        row.reserve(width);
        for (int i = 0; i < n; ++i) {
            if (res && readPg(row, i, res, at))
                continue;
            store(row, i, q.value(i));
        }
        out.rows.append(std::move(row));
    }
    if (q.lastError().isValid())
        throw Error(QStringLiteral("读取数据失败：%1").arg(q.lastError().text()));
    q.finish();
    return out;
}

} // namespace detail
} // namespace db
