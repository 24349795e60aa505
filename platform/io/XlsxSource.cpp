// The first sheet of an xlsx workbook read as a stream: each part is unzipped by minizip one
// block at a time into an incrementally fed QXmlStreamReader. A part's sizes are checked
// against the limits from the zip's directory before a byte is unzipped (minizip never
// unzips more than the directory says), and an XML token may not pass limits::kTokenBytes,
// since the reader keeps a token whole until it ends.
#include "io/ReadLimits.h"
#include "io/RowSource.h"
#include "io/TableFile.h"

#include <unzip.h>

#include <QFile>
#include <QXmlStreamReader>

#include <cmath>

namespace io {

namespace {

constexpr int kBlockBytes = 64 * 1024;

FileError badWorkbook(const QString &path, const QString &why)
{
    return FileError(QStringLiteral("无法读取 Excel 文件“%1”：%2").arg(path, why));
}

// The workbook's zip package, opened with minizip (the zip library libxlsxwriter itself uses);
// one part open at a time.
class Package
{
public:
    explicit Package(const QString &path)
        : m_path(path)
        , m_zip(unzOpen64(QFile::encodeName(path).constData()))
    {
        if (!m_zip)
            throw badWorkbook(path, QStringLiteral("不是有效的 xlsx 文件"));
    }
    ~Package()
    {
        if (m_open)
            unzCloseCurrentFile(m_zip);
        unzClose(m_zip);
    }
    Package(const Package &) = delete;
    Package &operator=(const Package &) = delete;

    const QString &path() const { return m_path; }

    // Opens the part for read(); false when it is absent. Refuses a part over the limits
    // (maxBytes unzipped).
    bool open(const QString &name, qint64 maxBytes = limits::kPartBytes)
    {
        close();
        if (unzLocateFile(m_zip, name.toUtf8().constData(), 1) != UNZ_OK)
            return false;
        unz_file_info64 info {};
        if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            throw badWorkbook(m_path, QStringLiteral("无法解压 %1").arg(name));
        const auto unzipped = qint64(info.uncompressed_size);
        const auto packed = qint64(info.compressed_size);
        m_name = name;
        m_max = maxBytes;
        if (unzipped > m_max)
            throw tooLarge();
        if (unzipped > limits::kRatioFloorBytes && unzipped > packed * limits::kPartRatio)
            throw badWorkbook(
                m_path,
                QStringLiteral("%1 的压缩比超过 %2 倍的上限").arg(name).arg(limits::kPartRatio));
        if (unzOpenCurrentFile(m_zip) != UNZ_OK)
            throw badWorkbook(m_path, QStringLiteral("无法解压 %1").arg(name));
        m_open = true;
        m_size = unzipped;
        m_read = 0;
        return true;
    }
    // The next block of the open part; empty at its end.
    QByteArray read()
    {
        QByteArray block(kBlockBytes, Qt::Uninitialized);
        const int n = unzReadCurrentFile(m_zip, block.data(), kBlockBytes);
        if (n < 0)
            throw badWorkbook(m_path, QStringLiteral("无法解压 %1").arg(m_name));
        m_read += n;
        if (m_read > m_max)
            throw tooLarge();
        block.resize(n);
        return block;
    }
    FileError tooLarge() const
    {
        return badWorkbook(
            m_path,
            QStringLiteral("%1 解压后大于 %2 MB 的上限").arg(m_name).arg(m_max / (1024 * 1024)));
    }
    void close()
    {
        if (m_open && unzCloseCurrentFile(m_zip) != UNZ_OK) {
            m_open = false;
            throw badWorkbook(m_path, QStringLiteral("无法解压 %1").arg(m_name));
        }
        m_open = false;
    }
    qint64 size() const { return m_size; }
    qint64 bytesRead() const { return m_read; }

private:
    QString m_path;
    unzFile m_zip;
    bool m_open = false;
    QString m_name;
    qint64 m_size = 0;
    qint64 m_max = 0;
    qint64 m_read = 0;
};

// The XML of the open part, fed block by block.
class PartXml
{
public:
    PartXml(Package &zip, const QString &name)
        : m_zip(zip)
        , m_name(name)
    { }
    QXmlStreamReader::TokenType next()
    {
        for (;;) {
            const QXmlStreamReader::TokenType token = m_xml.readNext();
            if (token != QXmlStreamReader::Invalid) {
                m_pending = 0;
                return token;
            }
            if (m_xml.error() != QXmlStreamReader::PrematureEndOfDocumentError || m_atEnd)
                throw badWorkbook(
                    m_zip.path(),
                    QStringLiteral("%1 不是有效的 XML：%2").arg(m_name, m_xml.errorString()));
            if (m_pending > limits::kTokenBytes)
                throw badWorkbook(m_zip.path(),
                                  QStringLiteral("%1 中有超过 %2 MB 的单元格或标记")
                                      .arg(m_name)
                                      .arg(limits::kTokenBytes / (1024 * 1024)));
            const QByteArray block = m_zip.read();
            if (block.isEmpty()) {
                m_atEnd = true;
                m_zip.close();
            }
            m_pending += block.size();
            m_xml.addData(block);
        }
    }
    QXmlStreamReader &xml() { return m_xml; }
    bool isStart(QLatin1StringView name) const
    {
        return m_xml.isStartElement() && m_xml.name() == name;
    }
    bool isEnd(QLatin1StringView name) const
    {
        return m_xml.isEndElement() && m_xml.name() == name;
    }
    // Adds the text of the token at hand to text, refusing a cell over the limit.
    void appendText(QString &text, int row) const
    {
        if (text.size() + m_xml.text().size() > limits::kCellChars)
            throw badWorkbook(
                m_zip.path(),
                QStringLiteral("第%1行有超过 %2 个字符的单元格").arg(row).arg(limits::kCellChars));
        text += m_xml.text();
    }

private:
    Package &m_zip;
    QString m_name;
    QXmlStreamReader m_xml;
    qint64 m_pending = 0;
    bool m_atEnd = false;
};

// The text of the <t> elements inside the element the reader stands on (rich text runs
// joined; phonetic guides <rPh> left out).
QString textOf(PartXml &xml, QLatin1StringView element, int row)
{
    QString text;
    int inT = 0;
    int inPhonetic = 0;
    for (;;) {
        const auto token = xml.next();
        if (token == QXmlStreamReader::EndDocument || xml.isEnd(element))
            break;
        if (xml.isStart(QLatin1StringView("rPh")))
            ++inPhonetic;
        else if (xml.isEnd(QLatin1StringView("rPh")))
            --inPhonetic;
        else if (xml.isStart(QLatin1StringView("t")))
            ++inT;
        else if (xml.isEnd(QLatin1StringView("t")))
            --inT;
        else if (token == QXmlStreamReader::Characters && inT > 0 && inPhonetic == 0)
            xml.appendText(text, row);
    }
    text.squeeze();
    return text;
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
        if (++letters > 3)
            return limits::kColumns;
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

class XlsxSource : public RowSource
{
public:
    explicit XlsxSource(const QString &path)
        : m_zip(path)
    {
        readSharedStrings();
        const QString sheet = firstSheetPart();
        if (!m_zip.open(sheet))
            throw badWorkbook(path, QStringLiteral("缺少 %1").arg(sheet));
        m_sheet = std::make_unique<PartXml>(m_zip, sheet);
        m_total = m_zip.size();
    }

    bool next(QStringList &cells, int &line) override
    {
        cells.clear();
        while (!m_ended) {
            const auto token = m_sheet->next();
            if (token == QXmlStreamReader::EndDocument) {
                m_ended = true;
                break;
            }
            if (m_sheet->isStart(QLatin1StringView("row"))) {
                const int r = m_sheet->xml().attributes().value(QLatin1String("r")).toInt();
                m_row = r > 0 ? r : m_row + 1;
                cells.clear();
            } else if (m_sheet->isStart(QLatin1StringView("c"))) {
                readCell(cells);
            } else if (m_sheet->isEnd(QLatin1StringView("row"))) {
                line = m_row;
                return true;
            }
        }
        return false;
    }
    qint64 done() const override { return m_zip.bytesRead(); }
    qint64 total() const override { return m_total; }

private:
    void readCell(QStringList &cells)
    {
        const QXmlStreamAttributes attributes = m_sheet->xml().attributes();
        const QString type = attributes.value(QLatin1String("t")).toString();
        int column = columnOf(attributes.value(QLatin1String("r")));
        if (column < 0)
            column = int(cells.size());
        if (column >= limits::kColumns)
            throw badWorkbook(
                m_zip.path(),
                QStringLiteral("第%1行超过 %2 列的上限").arg(m_row).arg(limits::kColumns));
        QString value;
        QString inlineText;
        bool inValue = false;
        for (;;) {
            const auto token = m_sheet->next();
            if (token == QXmlStreamReader::EndDocument || m_sheet->isEnd(QLatin1StringView("c")))
                break;
            if (m_sheet->isStart(QLatin1StringView("v")))
                inValue = true;
            else if (m_sheet->isEnd(QLatin1StringView("v")))
                inValue = false;
            else if (m_sheet->isStart(QLatin1StringView("is")))
                inlineText = textOf(*m_sheet, QLatin1StringView("is"), m_row);
            else if (inValue && token == QXmlStreamReader::Characters)
                m_sheet->appendText(value, m_row);
        }
        QString text;
        if (type == QLatin1String("s")) {
            bool ok = false;
            const qsizetype index = value.toLongLong(&ok);
            text = ok ? sharedString(index) : QString();
        } else if (type == QLatin1String("inlineStr")) {
            text = inlineText;
        } else if (type.isEmpty() || type == QLatin1String("n")) {
            text = numberText(value);
        } else {
            text = value;
        }
        while (cells.size() <= column)
            cells << QString();
        cells[column] = text;
    }

    // The shared strings, kept while the sheet is read in one text, each at its start: a
    // string costs its characters and 4 bytes, so that many empty ones cannot take more than
    // their part. An absent part is none (a workbook of inline strings, as openpyxl may
    // write it).
    void readSharedStrings()
    {
        const QString name = QStringLiteral("xl/sharedStrings.xml");
        if (!m_zip.open(name, limits::kSharedStringsBytes))
            return;
        PartXml xml(m_zip, name);
        while (xml.next() != QXmlStreamReader::EndDocument) {
            if (xml.isStart(QLatin1StringView("si"))) {
                m_starts << quint32(m_pool.size());
                m_pool += textOf(xml, QLatin1StringView("si"), int(m_starts.size()));
            }
        }
        m_pool.squeeze();
        m_starts.squeeze();
    }
    QString sharedString(qsizetype index) const
    {
        if (index < 0 || index >= m_starts.size())
            return {};
        const qsizetype end = index + 1 < m_starts.size() ? m_starts.at(index + 1) : m_pool.size();
        return m_pool.mid(m_starts.at(index), end - m_starts.at(index));
    }

    // The part name of the workbook's first sheet, by the workbook and its relationships.
    QString firstSheetPart()
    {
        QString relId;
        const QString bookName = QStringLiteral("xl/workbook.xml");
        if (!m_zip.open(bookName))
            throw badWorkbook(m_zip.path(), QStringLiteral("缺少 %1").arg(bookName));
        {
            PartXml book(m_zip, bookName);
            while (relId.isEmpty() && book.next() != QXmlStreamReader::EndDocument) {
                if (book.isStart(QLatin1StringView("sheet"))) {
                    for (const QXmlStreamAttribute &a : book.xml().attributes()) {
                        if (a.name() == QLatin1String("id"))
                            relId = a.value().toString();
                    }
                }
            }
        }
        const QString relsName = QStringLiteral("xl/_rels/workbook.xml.rels");
        if (!m_zip.open(relsName))
            throw badWorkbook(m_zip.path(), QStringLiteral("缺少 %1").arg(relsName));
        PartXml rels(m_zip, relsName);
        while (rels.next() != QXmlStreamReader::EndDocument) {
            if (rels.isStart(QLatin1StringView("Relationship"))
                && rels.xml().attributes().value(QLatin1String("Id")) == relId) {
                const QString target
                    = rels.xml().attributes().value(QLatin1String("Target")).toString();
                return target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
            }
        }
        throw badWorkbook(m_zip.path(), QStringLiteral("找不到工作表"));
    }

    Package m_zip;
    QString m_pool;
    QList<quint32> m_starts;
    bool m_ended = false;
    std::unique_ptr<PartXml> m_sheet;
    qint64 m_total = 0;
    int m_row = 0;
};

} // namespace

std::unique_ptr<RowSource> OpenXlsx(const QString &path)
{
    return std::make_unique<XlsxSource>(path);
}

} // namespace io
