// CSV read block by block: the encoding is settled by a first pass over the bytes (UTF-8 when
// they decode without error, else GBK, what a spreadsheet program on a Chinese desktop writes
// as CSV), then the records are parsed from one decoded block at a time.
#include "io/CellText.h"
#include "io/ReadLimits.h"
#include "io/RowSource.h"
#include "io/TableFile.h"

#include <QStringDecoder>

#include <deque>
#include <optional>

namespace io {

namespace {

constexpr qint64 kBlockBytes = 256 * 1024;
const QByteArray kBom("\xEF\xBB\xBF");

FileError tooLarge()
{
    return FileError(
        QStringLiteral("文件大于 %1 MB 的上限，不能导入").arg(limits::kFileBytes / (1024 * 1024)));
}

// Characters flow from take() into m_cell, from endCell() into m_record and from endRecord() into
// the queue m_records, which next() empties from the front. All parsing state lives in members, so
// a cell, a quoted text or a CR LF pair may be split between two blocks.
class CsvSource : public RowSource
{
public:
    CsvSource(std::unique_ptr<QIODevice> device, const QString &name)
        : m_device(std::move(device))
        , m_name(name)
    {
        m_total = m_device->size();
        // Made in place: an ICU decoder (GBK) moved elsewhere no longer counts its errors.
        if (isUtf8())
            m_decoder.emplace(QStringDecoder::Utf8);
        else
            m_decoder.emplace("GBK");
        if (!m_decoder->isValid())
            throw FileError(QStringLiteral("系统缺少 GBK 字符集，无法读取该文件"));
        // isUtf8() may have read the device to its end, so parsing starts again from the first
        // byte.
        if (!m_device->seek(0))
            throw FileError(QStringLiteral("无法读取文件“%1”").arg(m_name));
        m_cell.reserve(256);
    }

    bool next(QStringList &cells, int &line) override
    {
        // One block may complete no record (a long row) or many, so reading goes on until one is
        // queued. Records still queued when the end is reached are handed out first.
        while (m_records.empty() && !m_atEnd)
            readBlock();
        if (m_records.empty())
            return false;
        cells = std::move(m_records.front().cells);
        line = m_records.front().line;
        m_records.pop_front();
        return true;
    }
    qint64 done() const override { return m_done; }
    qint64 total() const override { return m_total; }

private:
    // QuoteInQuoted: a quote was met inside a quoted cell, and only the next character tells
    // whether it was the first of a doubled pair or the closing one.
    enum class State { Field, Quoted, QuoteInQuoted };
    struct Record
    {
        QStringList cells;
        int line;
    };

    // UTF-8 (a byte-order mark says so at once), else GBK; bytes that are neither are refused.
    bool isUtf8()
    {
        if (m_device->peek(3) == kBom)
            return true;
        QStringDecoder utf8(QStringDecoder::Utf8);
        qint64 read = 0;
        while (!m_device->atEnd()) {
            const QByteArray block = m_device->read(kBlockBytes);
            if (block.isEmpty())
                break;
            read += block.size();
            if (read > limits::kFileBytes)
                throw tooLarge();
            const QString text = utf8.decode(block); // decode() is lazy: convert to check
            if (utf8.hasError())
                break;
        }
        return !utf8.hasError();
    }

    void readBlock()
    {
        const QByteArray block = m_device->read(kBlockBytes);
        m_done += block.size();
        // Checked here as well as in isUtf8(), because a file with a byte-order mark is accepted
        // there without its bytes being counted.
        if (m_done > limits::kFileBytes)
            throw tooLarge();
        if (block.isEmpty()) {
            m_atEnd = true;
            finish();
            return;
        }
        const QString text = m_decoder->decode(block);
        if (m_decoder->hasError())
            throw FileError(QStringLiteral("文件既不是 UTF-8 也不是 GBK 编码"));
        for (const QChar c : text)
            take(c);
    }

    void take(QChar c)
    {
        // The count goes back to zero only at a record's end, not at breaks inside quotes, so a
        // quote that is never closed runs into this limit instead of taking in the rest of a large
        // file.
        if (++m_lineChars > limits::kLineChars)
            throw FileError(QStringLiteral("第%1行超过 %2 个字符的上限")
                                .arg(m_recordLine)
                                .arg(limits::kLineChars));
        // The CR has already ended the record, so an LF right after it is dropped and CR LF makes
        // one line end. A CR alone ends a record too.
        if (m_afterCr) {
            m_afterCr = false;
            if (c == u'\n') {
                m_lineChars = 0;
                return;
            }
        }
        switch (m_state) {
        case State::Quoted:
            if (c == u'"') {
                m_state = State::QuoteInQuoted;
            } else {
                // Only m_line moves on; m_recordLine stays at the line where the record began,
                // which is the one messages name.
                if (c == u'\n')
                    ++m_line;
                append(c);
            }
            return;
        case State::QuoteInQuoted:
            // A doubled quote stands for one: "a""b" in the file gives the cell a"b.
            if (c == u'"') {
                append(c);
                m_state = State::Quoted;
                return;
            }
            // The quote closed the cell's quoted part, and this character is handled below as
            // unquoted: a comma ends the cell, while other text is joined on, so "ab"c reads as
            // abc.
            m_state = State::Field;
            break;
        case State::Field:
            break;
        }
        // A quote opens a quoted part only as the first character of a cell; in 5" pipe it is kept
        // as text.
        if (c == u'"' && m_cell.isEmpty() && !m_wasQuoted) {
            m_state = State::Quoted;
            m_wasQuoted = true;
        } else if (c == u',') {
            endCell();
        } else if (c == u'\r' || c == u'\n') {
            endCell();
            endRecord();
            m_afterCr = c == u'\r';
            m_recordLine = ++m_line;
            m_lineChars = 0;
        } else {
            append(c);
        }
    }

    void append(QChar c)
    {
        // Tested before the character is added, so a cell of exactly kCellChars characters is
        // still accepted.
        if (m_cell.size() >= limits::kCellChars)
            throw FileError(QStringLiteral("第%1行有超过 %2 个字符的单元格")
                                .arg(m_recordLine)
                                .arg(limits::kCellChars));
        m_cell += c;
    }

    void endCell()
    {
        if (m_record.size() >= limits::kColumns)
            throw FileError(
                QStringLiteral("第%1行超过 %2 列的上限").arg(m_recordLine).arg(limits::kColumns));
        // A copy of its own size: the working cell keeps its capacity for the next one.
        m_record << FromFormulaSafeText(QString(m_cell.constData(), m_cell.size()));
        m_cell.resize(0);
        m_wasQuoted = false;
    }

    void endRecord()
    {
        m_records.push_back({std::move(m_record), m_recordLine});
        // A moved-from list has no promised content, so the next record starts from a new one.
        m_record = QStringList();
    }

    void finish()
    {
        // QuoteInQuoted is no error here: the file's last character was then the closing quote.
        if (m_state == State::Quoted)
            throw FileError(QStringLiteral("第%1行的引号没有结束").arg(m_recordLine));
        // The last record may lack a line break. After a final line break both are empty and no
        // extra record is made; a file ending in "a," still gets its empty second cell.
        if (!m_cell.isEmpty() || !m_record.isEmpty()) {
            endCell();
            endRecord();
        }
    }

    std::unique_ptr<QIODevice> m_device;
    QString m_name;
    std::optional<QStringDecoder> m_decoder;
    qint64 m_total = 0;
    qint64 m_done = 0;
    bool m_atEnd = false;
    std::deque<Record> m_records;
    QStringList m_record;
    QString m_cell;
    State m_state = State::Field;
    bool m_wasQuoted = false;
    bool m_afterCr = false;
    int m_line = 1;
    int m_recordLine = 1;
    int m_lineChars = 0;
};

} // namespace

std::unique_ptr<RowSource> OpenCsv(std::unique_ptr<QIODevice> device, const QString &name)
{
    return std::make_unique<CsvSource>(std::move(device), name);
}

} // namespace io
