/*
 * Turns the records of a CSV or xlsx source into a header and rows without blank ones. A
 * constructor picks the source, and start() reads up to the header and works out which columns to
 * keep; next() then gives the rows, filtered and with repeated texts shared. Both pull records
 * through nextRecord(), which reports progress, so the progress function can be called, and
 * ReadCancelled thrown, while the reader is still being constructed.
 */
#include "io/TableReader.h"

#include "io/ReadCancelled.h"
#include "io/ReadLimits.h"
#include "io/RowSource.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

namespace io {

namespace {

// Distinct texts shared per column: enough for a store's locations and departments, few
// enough that a column of unique item codes costs nothing more than its cells.
constexpr qsizetype kSharedPerColumn = 4096;

bool isXlsx(const QString &path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0;
}

// A record with no cells counts as blank too.
bool blank(const QStringList &cells)
{
    for (const QString &cell : cells) {
        if (!cell.trimmed().isEmpty())
            return false;
    }
    return true;
}

} // namespace

ReadCancelled::ReadCancelled()
    : FileError(QStringLiteral("已取消读取文件"))
{ }

TableReader::TableReader(const QString &path, ReadOptions options)
    : m_options(std::move(options))
{
    const QFileInfo info(path);
    // Refuses a large file before any of it is read, with its path in the message.
    if (info.isFile() && info.size() > limits::kFileBytes)
        throw FileError(QStringLiteral("文件“%1”大于 %2 MB 的上限，不能导入")
                            .arg(path)
                            .arg(limits::kFileBytes / (1024 * 1024)));
    if (isXlsx(path)) {
        m_source = OpenXlsx(path);
    } else {
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::ReadOnly))
            throw FileError(QStringLiteral("无法打开文件“%1”：%2").arg(path, file->errorString()));
        m_source = OpenCsv(std::move(file), path);
    }
    start();
}

TableReader::TableReader(const QByteArray &csv, ReadOptions options)
    : m_options(std::move(options))
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(csv);
    buffer->open(QIODevice::ReadOnly);
    m_source = OpenCsv(std::move(buffer), QString());
    start();
}

TableReader::~TableReader() = default;

void TableReader::start()
{
    QStringList cells;
    int line = 0;
    while (nextRecord(cells, line)) {
        if (blank(cells))
            continue;
        // The header keeps every title, also those of columns whose cells are dropped.
        m_header = cells;
        if (!m_options.columns.isEmpty()) {
            for (int c = 0; c < m_header.size(); ++c) {
                // With the header A, B, C and the columns A and B, m_keep is true, true, false and
                // m_lastKept is 1. If no title matches, m_lastKept stays -1 and rows come out with
                // no cells, but they still come.
                m_keep << m_options.columns.contains(m_header.at(c).trimmed());
                if (m_keep.last())
                    m_lastKept = c;
            }
        }
        return;
    }
    throw FileError(QStringLiteral("文件中没有标题行"));
}

bool TableReader::nextRecord(QStringList &cells, int &line)
{
    const qint64 before = m_source->done();
    const bool more = m_source->next(cells, line);
    // Many records come from one block, so progress is called only when the byte count has moved.
    if (m_options.progress && m_source->done() != before
        && !m_options.progress(m_source->done(), m_source->total()))
        throw ReadCancelled();
    return more;
}

void TableReader::share(QStringList &cells)
{
    // A row may be longer than those before it, so the sets grow with the widest row.
    if (m_seen.size() < cells.size())
        m_seen.resize(cells.size());
    for (int c = 0; c < cells.size(); ++c) {
        QSet<QString> &seen = m_seen[c];
        if (cells.at(c).isEmpty())
            continue;
        // Assigning the stored QString makes both share one buffer and frees the cell's own. Once
        // a set is full, its texts are still shared, but new ones are no longer added.
        if (const auto it = seen.constFind(cells.at(c)); it != seen.cend())
            cells[c] = *it;
        else if (seen.size() < kSharedPerColumn)
            seen.insert(cells.at(c));
    }
}

bool TableReader::next(QStringList &cells, int &line)
{
    while (nextRecord(cells, line)) {
        // Tested before the columns are filtered, so a row with text only in dropped columns is
        // still given.
        if (blank(cells))
            continue;
        if (++m_rows > limits::kRows)
            throw FileError(
                QStringLiteral("文件超过 %1 行数据的上限（第%2行）").arg(limits::kRows).arg(line));
        if (!m_keep.isEmpty()) {
            // The cut also keeps the index into m_keep in range when a row is longer than the
            // header.
            if (cells.size() > m_lastKept + 1)
                cells.resize(m_lastKept + 1);
            for (int c = 0; c < cells.size(); ++c) {
                // Emptied in place, not removed, so that a cell's index still matches its header
                // title.
                if (!m_keep.at(c))
                    cells[c] = QString();
            }
        }
        cells.squeeze();
        share(cells);
        return true;
    }
    return false;
}

} // namespace io
