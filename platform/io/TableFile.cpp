/*
 * Holds a table in memory and moves it to and from files. Reading, from a path or from bytes, runs
 * a TableReader to its end and collects what it gives. Writing goes to WriteXlsx for an xlsx path;
 * otherwise the whole CSV text is built first and then put in place through an AtomicFile.
 */
#include "io/TableFile.h"

#include "io/AtomicFile.h"
#include "io/XlsxFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "io/CellText.h"
#include "io/TableReader.h"

namespace io {

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

bool isXlsx(const QString &path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0;
}

// A CSV cell: formula-safe, quoted when it holds a comma, a quote or a line break.
QString quoted(const QString &text)
{
    // The apostrophe goes in before the quoting, because the reader removes the quotes first and
    // the apostrophe after: =A,"b" is written as "'=A,""b""".
    const QString cell = FormulaSafeText(text);
    if (!cell.contains(u',') && !cell.contains(u'"') && !cell.contains(u'\n')
        && !cell.contains(u'\r'))
        return cell;
    QString out = cell;
    out.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

} // namespace

int Table::column(const QString &title) const
{
    for (int i = 0; i < header.size(); ++i) {
        // The first of several equal titles wins. Only the header's side is trimmed, so title must
        // come without blanks around it.
        if (header.at(i).trimmed() == title)
            return i;
    }
    return -1;
}

int Table::requiredColumn(const QString &title) const
{
    const int i = column(title);
    if (i < 0)
        throw FileError(QStringLiteral("文件缺少“%1”列").arg(title));
    return i;
}

QString Table::cell(int row, int column) const
{
    // A column of -1, as column() returns for an absent title, is allowed and reads as empty.
    if (column < 0 || row < 0 || row >= rows.size() || column >= rows.at(row).size())
        return {};
    return rows.at(row).at(column).trimmed();
}

// The text is kept twice: what() gives it as UTF-8 bytes, message() as the QString.
FileError::FileError(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{ }

namespace {

Table readAll(TableReader &reader)
{
    Table table;
    table.header = reader.header();
    QStringList cells;
    int line = 0;
    while (reader.next(cells, line)) {
        // Rows and lines grow together, so that lines[i] belongs to rows[i]. The moved-from list
        // is replaced below before its next use.
        table.rows << std::move(cells);
        table.lines << line;
        cells = QStringList();
    }
    table.rows.squeeze();
    table.lines.squeeze();
    return table;
}

} // namespace

Table ParseCsv(const QByteArray &bytes)
{
    TableReader reader(bytes);
    return readAll(reader);
}

QByteArray FormatCsv(const Table &table)
{
    QString text;
    const auto line = [&text](const QStringList &cells) {
        QStringList out;
        out.reserve(cells.size());
        for (const QString &cell : cells)
            out << quoted(cell);
        text += out.join(u',') + QStringLiteral("\r\n");
    };
    line(table.header);
    for (const QStringList &row : table.rows)
        line(row);
    // The mark lets CsvSource settle on UTF-8 without a first pass over the bytes.
    return kBom + text.toUtf8();
}

Table ReadTableFile(const QString &path)
{
    return ReadTableFile(path, ReadOptions());
}

Table ReadTableFile(const QString &path, const ReadOptions &options)
{
    TableReader reader(path, options);
    return readAll(reader);
}

void WriteTableFile(const QString &path, const Table &table, const QList<int> &numericColumns)
{
    if (isXlsx(path)) {
        WriteXlsx(path, table, numericColumns);
        return;
    }
    // An exception from write() or commit() leaves this scope and destroys file, which removes the
    // temporary file and leaves an earlier target as it was.
    AtomicFile file(path);
    file.open();
    file.write(FormatCsv(table));
    file.commit();
}

} // namespace io
