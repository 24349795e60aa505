#include "io/TableFile.h"

#include "io/AtomicFile.h"
#include "io/XlsxFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace io {

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

bool isXlsx(const QString &path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0;
}

// UTF-8 when the bytes decode without error, else GBK (what a spreadsheet program on a Chinese
// desktop writes as "CSV").
QString decode(const QByteArray &bytes)
{
    if (bytes.startsWith(kBom))
        return QString::fromUtf8(bytes.mid(kBom.size()));
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder gbk("GBK");
    if (!gbk.isValid())
        throw FileError(QStringLiteral("系统缺少 GBK 字符集，无法读取该文件"));
    text = gbk.decode(bytes);
    if (gbk.hasError())
        throw FileError(QStringLiteral("文件既不是 UTF-8 也不是 GBK 编码"));
    return text;
}

bool blank(const QStringList &cells)
{
    for (const QString &cell : cells) {
        if (!cell.trimmed().isEmpty())
            return false;
    }
    return true;
}

QString quoted(const QString &cell)
{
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
    if (column < 0 || row < 0 || row >= rows.size() || column >= rows.at(row).size())
        return {};
    return rows.at(row).at(column).trimmed();
}

FileError::FileError(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{ }

Table ParseCsv(const QByteArray &bytes)
{
    const QString text = decode(bytes);
    Table table;
    QStringList record;
    QString cell;
    bool inQuotes = false;
    bool wasQuoted = false;
    int line = 1;
    int recordLine = 1;
    const auto endRecord = [&] {
        record << cell;
        cell.clear();
        if (table.header.isEmpty() && !blank(record)) {
            table.header = record;
        } else if (!table.header.isEmpty() && !blank(record)) {
            table.rows << record;
            table.lines << recordLine;
        }
        record.clear();
    };
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inQuotes) {
            if (c == u'"') {
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    cell += u'"';
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                if (c == u'\n')
                    ++line;
                cell += c;
            }
            continue;
        }
        if (c == u'"' && cell.isEmpty() && !wasQuoted) {
            inQuotes = wasQuoted = true;
        } else if (c == u',') {
            record << cell;
            cell.clear();
            wasQuoted = false;
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            endRecord();
            wasQuoted = false;
            recordLine = ++line;
        } else {
            cell += c;
        }
    }
    if (inQuotes)
        throw FileError(QStringLiteral("第%1行的引号没有结束").arg(recordLine));
    if (!cell.isEmpty() || !record.isEmpty())
        endRecord();
    if (table.header.isEmpty())
        throw FileError(QStringLiteral("文件中没有标题行"));
    return table;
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
    return kBom + text.toUtf8();
}

Table ReadTableFile(const QString &path)
{
    if (isXlsx(path))
        return ReadXlsx(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("无法打开文件“%1”：%2").arg(path, file.errorString()));
    return ParseCsv(file.readAll());
}

void WriteTableFile(const QString &path, const Table &table, const QList<int> &numericColumns)
{
    if (isXlsx(path)) {
        WriteXlsx(path, table, numericColumns);
        return;
    }
    AtomicFile file(path);
    file.open();
    file.write(FormatCsv(table));
    file.commit();
}

} // namespace io
