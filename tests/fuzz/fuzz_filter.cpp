// The data set's filter language: a text either parses or raises FilterError (no other error,
// no crash); a parsed filter evaluates on every row, and (f) and (f), (f) or (f) keep exactly
// the rows f keeps while not (f) keeps the others.
#include "db/DataSet.h"
#include "db/Error.h"

#include <QCoreApplication>
#include <QDate>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// A broken property aborts, so libFuzzer keeps the input; the line tells which one.
#define check(ok) ((ok) ? void() : (fprintf(stderr, "property failed: %s:%d: %s\n", __FILE__, \
                                            __LINE__, #ok), std::abort()))

// Rows kept in memory: the parser is fuzzed, not the database.
class Rows : public db::DataSet
{
protected:
    Fetched fetch() override
    {
        Fetched f;
        f.fields = {{"Code", db::FieldType::Text, 13},  {"Name", db::FieldType::Text, 30},
                    {"Qty", db::FieldType::Integer, 0}, {"Price", db::FieldType::Fixed, 0},
                    {"Rate", db::FieldType::Float, 0},  {"MadeOn", db::FieldType::Date, 0}};
        const QStringList codes{"0101", "01", "", "6901'x", "*", "牛奶", "ABC", "abc"};
        for (int i = 0; i < codes.size(); ++i)
            f.rows.push_back({codes[i], i % 3 ? QVariant(codes[(i + 1) % codes.size()]) : QVariant(),
                              i - 3, db::roundFixed(i * 1.25 - 2), i * 0.5,
                              i % 2 ? QVariant(QDate(2024, 1 + i, 3)) : QVariant()});
        return f;
    }
};

// The number of rows the filter keeps, or -1 when it is refused.
int kept(Rows &rows, const QString &filter)
{
    try {
        rows.setFiltered(false);
        rows.setFilter(filter);
        rows.setFiltered(true);
        return rows.recordCount();
    } catch (const db::FilterError &) {
        return -1;
    }
    // Any other exception escapes and fails the run.
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    new QCoreApplication(*argc, *argv); // never destroyed: see fuzz_codetree
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 2048)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    static Rows rows;
    if (!rows.isOpen())
        rows.open();
    const int all = rows.rawRowCount();

    const int n = kept(rows, text);
    check(n >= -1 && n <= all);
    if (n < 0 || text.trimmed().isEmpty())
        return 0;
    check(kept(rows, "(" + text + ") and (" + text + ")") == n);
    check(kept(rows, "(" + text + ") or (" + text + ")") == n);
    check(kept(rows, "not (" + text + ")") == all - n);
    return 0;
}
