/*
 * Splits the sections of a document into pages and paints them on a printer. layout() fills the
 * shared measures and the page list, and paintPage() only reads them, so layout() has to run
 * first; print() and countPages() see to that. countPages() also calls setUp(), but print() takes
 * the printer as it is, so its caller sets it up beforehand.
 */
#include "SheetPainter.h"

#include "PageProgress.h"
#include "ReportPainter.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

#include <cmath>

namespace reportview {

// Keeps a reference only: the document must outlive the painter.
SheetPainter::SheetPainter(const suite::SheetDocument &document)
    : m_document(document)
{ }

int SheetPainter::rowsOf(const suite::SheetSection &section) const
{
    // A negative number of blank rows counts as none.
    return int(section.rows.size()) + qMax(0, m_document.blankRows);
}

void SheetPainter::setUp(QPrinter &printer) const
{
    const QPageSize size = printer.pageLayout().pageSize().isValid()
        ? printer.pageLayout().pageSize()
        : QPageSize(QPageSize::A4);
    double natural = 0;
    for (const suite::SheetColumn &c : m_document.columns)
        natural += c.width;
    // Wider than a portrait page at screen size: landscape shows them larger.
    const double portraitMm
        = qMin(size.size(QPageSize::Millimeter).width(), size.size(QPageSize::Millimeter).height())
        - 20;
    // Widths are taken as pixels at 96 per inch. On A4 the portrait width is 210 - 20 = 190 mm,
    // and the limit 237.5 mm, so columns totalling 897 pixels stay upright and 898 turn the page.
    // Up to the limit, layout() shrinks the columns to fit.
    const auto orientation = natural * 25.4 / 96.0 > portraitMm * 1.25 ? QPageLayout::Landscape
                                                                       : QPageLayout::Portrait;
    printer.setPageLayout(
        QPageLayout(size, orientation, QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
    printer.setDocName(m_document.title.isEmpty() ? QStringLiteral("报表") : m_document.title);
}

void SheetPainter::layout(const QRectF &pageRect, int resolution)
{
    m_page = pageRect;
    m_resolution = resolution;
    m_titleFont = songAt(16, true);
    m_textFont = songAt(10);
    m_headerFont = songAt(10, true);
    const double px = resolution / 72.0; // device pixels per point
    // At 600 dpi a point is 8.33 pixels, so a line is 141.7 rounded up to 142.
    m_lineHeight = std::ceil(10 * px * 1.7);
    // The document's row height counts only when it exceeds a text line: 8 mm at 600 dpi gives 189
    // pixels, 0 mm leaves the 142 of the line.
    m_rowHeight = qMax(m_lineHeight, std::ceil(m_document.rowHeightMm * resolution / 25.4));
    m_titleHeight = m_document.title.isEmpty() ? 0 : std::ceil(16 * px * 2.2);

    double natural = 0;
    for (const suite::SheetColumn &c : m_document.columns)
        natural += qMax(c.width, 16);
    m_columnWidths.clear();
    // Scales the columns to fill the page exactly. Widths under 16 count as 16, so a zero width
    // keeps a share: 0 and 84 on a page of 1000 pixels become 160 and 840.
    for (const suite::SheetColumn &c : m_document.columns)
        m_columnWidths << (natural > 0 ? qMax(c.width, 16) * pageRect.width() / natural : 0);

    m_pages.clear();
    const int sections = int(m_document.sections.size());
    // A document without sections still gets one page, with title, column header and foot lines.
    for (int s = 0; s < qMax(1, sections); ++s) {
        const int headLines = s < sections ? int(m_document.sections[s].headLines.size()) : 0;
        // Adds up everything on a page except the rows. These heights must match what paintPage()
        // uses, or the rows run into the foot lines.
        const double fixed = m_titleHeight + headLines * m_lineHeight + m_lineHeight * 0.5
            + m_rowHeight /* column header */ + m_document.footLines.size() * m_lineHeight * 1.6
            + m_lineHeight * 1.5 /* page number */;
        // At least one row, even when the fixed parts fill the page; this also keeps the division
        // below from dividing by zero.
        const int perPage = qMax(1, int(std::floor((pageRect.height() - fixed) / m_rowHeight)));
        const int rows = s < sections ? rowsOf(m_document.sections[s]) : 0;
        // Rounds up: 45 rows at 20 per page give 64 / 20 = 3 pages, the last with 45 - 40 = 5
        // rows. A section without rows still gets one page, with a row count of 0.
        const int count = qMax(1, (rows + perPage - 1) / perPage);
        for (int p = 0; p < count; ++p) {
            Page page;
            page.section = s;
            page.firstRow = p * perPage;
            page.rowCount = qMin(perPage, rows - p * perPage);
            page.number = p + 1;
            page.pagesOfSection = count;
            m_pages << page;
        }
    }
}

int SheetPainter::countPages(QPrinter &printer)
{
    setUp(printer);
    // Only the size of the printable area is used, because the painter's origin already lies at
    // its corner, inside the margins.
    layout(QRectF(QPointF(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size()),
           printer.resolution());
    return int(m_pages.size());
}

bool SheetPainter::print(QPrinter &printer)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    layout(QRectF(QPointF(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size()),
           printer.resolution());
    for (int p = 0; p < m_pages.size(); ++p) {
        // Asked before painting, so a stop leaves this page unpainted. On an early return the
        // painter's destructor ends the painting.
        if (!PageProgress::step(p + 1, int(m_pages.size())))
            return false;
        // begin() has already opened the first page; calling newPage() for it too would leave an
        // empty sheet in front.
        if (p > 0 && !printer.newPage())
            return false;
        paintPage(painter, m_pages[p]);
    }
    return painter.end();
}

void SheetPainter::paintPage(QPainter &painter, const Page &page)
{
    const double left = m_page.left();
    const double width = m_page.width();
    const double pad = m_resolution / 72.0 * 3;
    QPen thin(Qt::black);
    thin.setWidthF(qMax(1.0, m_resolution / 200.0));
    painter.setPen(thin);
    double y = m_page.top();

    if (!m_document.title.isEmpty()) {
        painter.setFont(m_titleFont);
        painter.drawText(QRectF(left, y, width, m_titleHeight), Qt::AlignCenter, m_document.title);
        y += m_titleHeight;
    }
    // Null on the single page of a document without sections, which then has neither head lines
    // nor rows.
    const suite::SheetSection *section
        = page.section < m_document.sections.size() ? &m_document.sections[page.section] : nullptr;
    painter.setFont(m_textFont);
    if (section) {
        for (const QString &line : section->headLines) {
            painter.drawText(QRectF(left, y, width, m_lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             line);
            y += m_lineHeight;
        }
    }
    y += m_lineHeight * 0.5;

    const int columns = int(m_document.columns.size());
    painter.setFont(m_headerFont);
    double x = left;
    for (int c = 0; c < columns; ++c) {
        const QRectF cell(x, y, m_columnWidths[c], m_rowHeight);
        painter.drawRect(cell);
        painter.drawText(cell.adjusted(pad, 0, -pad, 0), Qt::AlignCenter,
                         m_document.columns[c].title);
        x += m_columnWidths[c];
    }
    y += m_rowHeight;

    painter.setFont(m_textFont);
    // Measured for the printer; metrics for the screen's resolution would cut texts at the wrong
    // place.
    const QFontMetricsF metrics(m_textFont, painter.device());
    for (int r = page.firstRow; r < page.firstRow + page.rowCount; ++r) {
        // Row numbers run on past the section's rows into the blank ones: with 30 rows and 5 blank
        // rows, 30 to 34 get boxes without text.
        const QStringList *cells
            = section && r < section->rows.size() ? &section->rows[r] : nullptr;
        x = left;
        for (int c = 0; c < columns; ++c) {
            const QRectF cell(x, y, m_columnWidths[c], m_rowHeight);
            painter.drawRect(cell);
            if (cells && c < cells->size()) {
                const Qt::Alignment align
                    = (m_document.columns[c].rightAligned ? Qt::AlignRight : Qt::AlignLeft)
                    | Qt::AlignVCenter;
                painter.drawText(
                    cell.adjusted(pad, 0, -pad, 0), align,
                    metrics.elidedText(cells->at(c), Qt::ElideRight, cell.width() - 2 * pad));
            }
            x += m_columnWidths[c];
        }
        y += m_rowHeight;
    }

    // The foot: lines to sign, then the page number, at the bottom of the page.
    const double numberHeight = m_lineHeight * 1.5;
    // Counted up from the page bottom rather than on from y, so the foot lines stand at the same
    // height on a page that is only partly filled.
    double foot = m_page.bottom() - numberHeight - m_document.footLines.size() * m_lineHeight * 1.6;
    for (const QString &line : m_document.footLines) {
        painter.drawText(QRectF(left, foot, width, m_lineHeight * 1.6),
                         Qt::AlignLeft | Qt::AlignBottom, line);
        foot += m_lineHeight * 1.6;
    }
    painter.drawText(
        QRectF(left, m_page.bottom() - numberHeight, width, numberHeight),
        Qt::AlignHCenter | Qt::AlignBottom,
        QStringLiteral("第 %1 页 / 共 %2 页").arg(page.number).arg(page.pagesOfSection));
}

} // namespace reportview
