#include "io/XlsxFormat.h"

#include "io/WorkbookFile.h"

#include <unzip.h>

#include <QHash>
#include <QMap>
#include <QXmlStreamReader>

#include <xlsxwriter.h>

#include <cmath>

namespace io {

namespace {

FileError badWorkbook(const QString &path, const QString &why)
{
    return FileError(QStringLiteral("无法读取 Excel 文件“%1”：%2").arg(path, why));
}

// The workbook's zip package, opened with minizip (the zip library libxlsxwriter itself uses).
class Package
{
public:
    explicit Package(const QString &path)
        : m_path(path)
        , m_zip(unzOpen64(path.toLocal8Bit().constData()))
    {
        if (!m_zip)
            throw badWorkbook(path, QStringLiteral("不是有效的 xlsx 文件"));
    }
    ~Package() { unzClose(m_zip); }
    Package(const Package &) = delete;
    Package &operator=(const Package &) = delete;

    // One part of the package; empty when optional and absent.
    QByteArray part(const QString &name, bool optional)
    {
        if (unzLocateFile(m_zip, name.toUtf8().constData(), 1) != UNZ_OK) {
            if (optional)
                return {};
            throw badWorkbook(m_path, QStringLiteral("缺少 %1").arg(name));
        }
        if (unzOpenCurrentFile(m_zip) != UNZ_OK)
            throw badWorkbook(m_path, QStringLiteral("无法解压 %1").arg(name));
        QByteArray bytes;
        char buffer[65536];
        int n = 0;
        while ((n = unzReadCurrentFile(m_zip, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, n);
        const int closed = unzCloseCurrentFile(m_zip);
        if (n < 0 || closed != UNZ_OK)
            throw badWorkbook(m_path, QStringLiteral("无法解压 %1").arg(name));
        return bytes;
    }

private:
    QString m_path;
    unzFile m_zip;
};

void checkXml(const QXmlStreamReader &xml, const QString &path, const QString &part)
{
    if (xml.hasError())
        throw badWorkbook(path,
                          QStringLiteral("%1 不是有效的 XML：%2").arg(part, xml.errorString()));
}

// The text of every <t> inside the element the reader stands on (rich text runs joined).
QString textOf(QXmlStreamReader &xml)
{
    QString text;
    const QString endName = xml.name().toString();
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == endName)
            break;
        if (xml.isStartElement() && xml.name() == QLatin1String("rPh"))
            xml.skipCurrentElement(); // phonetic guide, not part of the value
        else if (xml.isStartElement() && xml.name() == QLatin1String("t"))
            text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
    }
    return text;
}

QStringList sharedStrings(const QByteArray &bytes, const QString &path)
{
    QStringList strings;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("si"))
            strings << textOf(xml);
    }
    checkXml(xml, path, QStringLiteral("sharedStrings.xml"));
    return strings;
}

// The part name of the workbook's first sheet, by the workbook and its relationships.
QString firstSheetPart(Package &zip, const QString &path)
{
    QString relId;
    QXmlStreamReader book(zip.part(QStringLiteral("xl/workbook.xml"), false));
    while (!book.atEnd() && relId.isEmpty()) {
        book.readNext();
        if (book.isStartElement() && book.name() == QLatin1String("sheet")) {
            for (const QXmlStreamAttribute &a : book.attributes()) {
                if (a.name() == QLatin1String("id"))
                    relId = a.value().toString();
            }
        }
    }
    checkXml(book, path, QStringLiteral("workbook.xml"));
    QXmlStreamReader rels(zip.part(QStringLiteral("xl/_rels/workbook.xml.rels"), false));
    while (!rels.atEnd()) {
        rels.readNext();
        if (rels.isStartElement() && rels.name() == QLatin1String("Relationship")
            && rels.attributes().value(QLatin1String("Id")) == relId) {
            QString target = rels.attributes().value(QLatin1String("Target")).toString();
            if (target.startsWith(u'/'))
                return target.mid(1);
            return QStringLiteral("xl/") + target;
        }
    }
    checkXml(rels, path, QStringLiteral("workbook.xml.rels"));
    throw badWorkbook(path, QStringLiteral("找不到工作表"));
}

// "BC12" -> 54 (0-based column); -1 when the reference holds no letters.
int columnOf(QStringView ref)
{
    int column = 0;
    int letters = 0;
    for (const QChar c : ref) {
        if (c < u'A' || c > u'Z')
            break;
        column = column * 26 + (c.unicode() - u'A' + 1);
        ++letters;
    }
    return letters ? column - 1 : -1;
}

// A number cell as the user typed it: integral values without a fraction or exponent.
QString numberText(const QString &value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (ok && std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e15)
        return QString::number(qint64(number));
    return value;
}

} // namespace

Table ReadXlsx(const QString &path)
{
    Package zip(path);
    const QStringList strings
        = sharedStrings(zip.part(QStringLiteral("xl/sharedStrings.xml"), true), path);
    const QString sheetPart = firstSheetPart(zip, path);
    QXmlStreamReader xml(zip.part(sheetPart, false));

    QMap<int, QStringList> rows;
    int rowNumber = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("row")) {
            const int r = xml.attributes().value(QLatin1String("r")).toInt();
            rowNumber = r > 0 ? r : rowNumber + 1;
            continue;
        }
        if (xml.name() != QLatin1String("c"))
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        const QString type = attributes.value(QLatin1String("t")).toString();
        int column = columnOf(attributes.value(QLatin1String("r")));
        QStringList &cells = rows[rowNumber];
        if (column < 0)
            column = int(cells.size());
        QString value;
        QString inline_;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isEndElement() && xml.name() == QLatin1String("c"))
                break;
            if (xml.isStartElement() && xml.name() == QLatin1String("v"))
                value = xml.readElementText();
            else if (xml.isStartElement() && xml.name() == QLatin1String("is"))
                inline_ = textOf(xml);
        }
        QString text;
        if (type == QLatin1String("s")) {
            const int index = value.toInt();
            text = index >= 0 && index < strings.size() ? strings.at(index) : QString();
        } else if (type == QLatin1String("inlineStr")) {
            text = inline_;
        } else if (type.isEmpty() || type == QLatin1String("n")) {
            text = numberText(value);
        } else {
            text = value;
        }
        while (cells.size() <= column)
            cells << QString();
        cells[column] = text;
    }
    checkXml(xml, path, sheetPart);

    Table table;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        bool blank = true;
        for (const QString &cell : it.value())
            blank = blank && cell.trimmed().isEmpty();
        if (blank)
            continue;
        if (table.header.isEmpty()) {
            table.header = it.value();
            continue;
        }
        table.rows << it.value();
        table.lines << it.key();
    }
    if (table.header.isEmpty())
        throw badWorkbook(path, QStringLiteral("工作表中没有标题行"));
    return table;
}

void WriteXlsx(const QString &path, const Table &table, const QList<int> &numericColumns)
{
    WorkbookFile file(path);
    lxw_workbook *book = file.book();
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    for (int c = 0; c < table.header.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), table.header.at(c).toUtf8().constData(),
                               bold);
    for (int r = 0; r < table.rows.size(); ++r) {
        const QStringList &row = table.rows.at(r);
        for (int c = 0; c < row.size(); ++c) {
            bool ok = false;
            const double number = numericColumns.contains(c) ? row.at(c).toDouble(&ok) : 0;
            if (ok)
                worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), number, nullptr);
            else if (!row.at(c).isEmpty())
                worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c),
                                       row.at(c).toUtf8().constData(), nullptr);
        }
    }
    file.commit();
}

} // namespace io
