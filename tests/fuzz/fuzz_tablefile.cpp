// The table readers on arbitrary bytes: CSV (first byte even) or an xlsx package (odd). A read
// either gives a table or refuses with FileError; a CSV table written again with FormatCsv
// (formula-safe cells, quoting) reads back to the same header and rows.
#include "io/TableFile.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

#define check(ok) ((ok) ? void() : (fprintf(stderr, "property failed: %s:%d: %s\n", __FILE__, \
                                            __LINE__, #ok), std::abort()))

void csv(const QByteArray &bytes)
{
    io::Table table;
    try {
        table = io::ParseCsv(bytes);
    } catch (const io::FileError &) {
        return;
    }
    const io::Table again = io::ParseCsv(io::FormatCsv(table));
    check(again.header == table.header);
    check(again.rows == table.rows);
}

void xlsx(const QByteArray &bytes)
{
    static const QString path
        = QDir::temp().filePath(QStringLiteral("fuzz_tablefile_%1.xlsx").arg(getpid()));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(bytes);
    file.close();
    try {
        io::ReadTableFile(path);
    } catch (const io::FileError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    if (data[0] % 2 == 0)
        csv(bytes);
    else
        xlsx(bytes);
    return 0;
}
