/*
 * Paints a report as a ruled table over as many pages as its rows need. setUp() fixes paper,
 * orientation and margins and comes before print(), which reads them back from the printer.
 * print() calls layout() once to turn the page size into fonts, column widths and rows per page,
 * held in members, and then paintPage() for each page. The vertical sizes paintPage() uses must
 * agree with those layout() reserved, or rows run into the footer.
 */
#include "ReportPainter.h"

#include "PageProgress.h"

#include "ui/Fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

#include <cmath>

namespace reportview {

namespace {

constexpr double ScreenDpi = 96.0;
constexpr double BodyPointSize = 9.0;
constexpr double MinPointSize = 6.0;

} // namespace

QFont songAt(double pointSize, bool bold)
{
    QFont f = ui::songFont();
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    return f;
}

PrintOptions PrintOptions::fromArguments(int option1, int option2, int option3, int option4,
                                         int optionFlag)
{
    // QMarginsF takes left, top, right, bottom, in that order. Each value is held to 5 to 50 mm,
    // so 0 gives 5 and 80 gives 50.
    auto mm = [](int v) {
        return double(qBound(5, v, 50));
    };
    PrintOptions o;
    o.marginsMm = QMarginsF(mm(option1), mm(option2), mm(option3), mm(option4));
    o.allowLandscape = optionFlag != 0;
    return o;
}

ReportPainter::ReportPainter(const ReportData &report)
    : m_report(report)
{ }

double ReportPainter::naturalWidthMm() const
{
    double px = 0;
    for (const ReportColumn &c : m_report.columns)
        px += c.width;
    // Screen pixels count as 1/96 inch: columns of 960 pixels make 10 inches, 254 mm.
    return px * 25.4 / ScreenDpi;
}

QPageLayout::Orientation ReportPainter::bestOrientation(const QPageSize &pageSize,
                                                        const PrintOptions &options) const
{
    const QSizeF size = pageSize.size(QPageSize::Millimeter);
    // The shorter side less the side margins: A4 with 10 mm each side leaves 190 mm, so columns up
    // to about 718 pixels stay upright.
    const double portrait
        = qMin(size.width(), size.height()) - options.marginsMm.left() - options.marginsMm.right();
    if (!options.allowLandscape || naturalWidthMm() <= portrait)
        return QPageLayout::Portrait;
    return QPageLayout::Landscape;
}

void ReportPainter::setUp(QPrinter &printer, const PrintOptions &options) const
{
    const QPageSize size = printer.pageLayout().pageSize().isValid()
        ? printer.pageLayout().pageSize()
        : QPageSize(QPageSize::A4);
    printer.setPageLayout(QPageLayout(size, bestOrientation(size, options), options.marginsMm,
                                      QPageLayout::Millimeter));
    printer.setDocName(m_report.title.isEmpty() ? QStringLiteral("报表") : m_report.title);
}

void ReportPainter::layout(const QRectF &pageRect, int resolution)
{
    m_page = pageRect;
    m_resolution = resolution;
    const double natural = naturalWidthMm() * resolution / 25.4; // device pixels
    // Makes the columns fill the page width. At 1200 dpi, 800 screen pixels make 10000 device
    // pixels; a page 8000 wide gives scale 0.8 and 7.2-point text. Above 1 the columns widen but
    // the text stays at 9 points; below 2/3 it stops at 6 and long texts are cut.
    const double scale = natural > 0 ? pageRect.width() / natural : 1.0;
    // Shrink the text with the columns when they must get narrower than on screen.
    const double pointSize = qMax(MinPointSize, BodyPointSize * qMin(1.0, scale));
    m_textFont = songAt(pointSize);
    m_titleFont = songAt(16, true);
    m_footerFont = songAt(8);

    m_columnWidths.clear();
    for (const ReportColumn &c : m_report.columns)
        m_columnWidths << c.width * resolution / ScreenDpi * scale;

    const double px = resolution / 72.0; // pixels per point
    m_rowHeight = std::ceil(pointSize * px * 1.6);
    m_headerRowHeight = m_rowHeight;
    const double titleHeight = m_report.title.isEmpty() ? 0 : std::ceil(16 * px * 2.0);
    m_topHeight = titleHeight + m_report.extraLines.size() * m_rowHeight
        + (m_report.extraLines.isEmpty() ? 0 : m_rowHeight * 0.3);
    m_footerHeight = std::ceil(8 * px * 2.2);
    const double body = pageRect.height() - m_topHeight - m_footerHeight
        - m_headerRowHeight * m_report.headerLevels();
    // At least one row, even on a tiny page, as the next line divides by this.
    m_rowsPerPage = qMax(1, int(std::floor(body / m_rowHeight)));
    // Rounds up: 45 rows at 20 a page give 64 / 20 = 3. An empty report still gets one page with
    // its header.
    m_pageCount = qMax(1, int((m_report.rows.size() + m_rowsPerPage - 1) / m_rowsPerPage));
}

bool ReportPainter::print(QPrinter &printer)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // The painter's origin is already the corner of the printable area, so only the size is taken,
    // not its offset.
    layout(QRectF(QPointF(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size()),
           printer.resolution());
    for (int p = 0; p < m_pageCount; ++p) {
        // Asked before newPage(), so a cancelled job starts no further sheet; the first page
        // exists since begin().
        if (!PageProgress::step(p + 1, m_pageCount))
            return false;
        if (p > 0 && !printer.newPage())
            return false;
        paintPage(painter, p);
    }
    return painter.end();
}

void ReportPainter::paintPage(QPainter &painter, int page)
{
    const double left = m_page.left();
    const double width = m_page.width();
    const double pad = m_resolution / 72.0 * 2; // two points of padding in cells
    double y = m_page.top();
    QPen thin(Qt::black);
    thin.setWidthF(qMax(1.0, m_resolution / 200.0));

    if (!m_report.title.isEmpty()) {
        painter.setFont(m_titleFont);
        // The same formula as titleHeight in layout(); change both together.
        const double h = std::ceil(16 * m_resolution / 72.0 * 2.0);
        painter.drawText(QRectF(left, y, width, h), Qt::AlignHCenter | Qt::AlignVCenter,
                         m_report.title);
        y += h;
    }
    painter.setFont(m_textFont);
    for (const QString &line : m_report.extraLines) {
        painter.drawText(QRectF(left, y, width, m_rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         line);
        y += m_rowHeight;
    }
    if (!m_report.extraLines.isEmpty())
        y += m_rowHeight * 0.3;

    // Header: a two-level title spans the neighbours that share its upper level.
    painter.setPen(thin);
    const int levels = m_report.headerLevels();
    const int columns = int(m_report.columns.size());
    QFont headerFont = m_textFont;
    headerFont.setBold(true);
    painter.setFont(headerFont);
    // Measured for the printer, not the screen, so eliding compares like units with the cell
    // widths.
    const QFontMetricsF headerMetrics(headerFont, painter.device());
    double x = left;
    for (int c = 0; c < columns;) {
        const ReportColumn &col = m_report.columns[c];
        // A one-level column among two-level ones gets a box of full header height.
        if (levels == 1 || col.titles.size() <= 1) {
            const QRectF cell(x, y, m_columnWidths[c], m_headerRowHeight * levels);
            painter.drawRect(cell);
            painter.drawText(cell.adjusted(pad, 0, -pad, 0), Qt::AlignCenter,
                             headerMetrics.elidedText(m_report.titleAt(c, 1), Qt::ElideRight,
                                                      cell.width() - 2 * pad));
            x += m_columnWidths[c];
            ++c;
            continue;
        }
        int end = c;
        double spanWidth = 0;
        // Only adjacent columns merge: "颜色|编码" beside "颜色|名称" share one upper box over two lower
        // ones. Column c itself passes the test, so end moves at least one ahead and the outer
        // loop advances.
        while (end < columns && m_report.columns[end].titles.size() > 1
               && m_report.columns[end].titles[0] == col.titles[0]) {
            spanWidth += m_columnWidths[end];
            ++end;
        }
        const QRectF upper(x, y, spanWidth, m_headerRowHeight);
        painter.drawRect(upper);
        painter.drawText(
            upper.adjusted(pad, 0, -pad, 0), Qt::AlignCenter,
            headerMetrics.elidedText(col.titles[0], Qt::ElideRight, upper.width() - 2 * pad));
        for (int k = c; k < end; ++k) {
            const QRectF lower(x, y + m_headerRowHeight, m_columnWidths[k], m_headerRowHeight);
            painter.drawRect(lower);
            painter.drawText(lower.adjusted(pad, 0, -pad, 0), Qt::AlignCenter,
                             headerMetrics.elidedText(m_report.titleAt(k, 1), Qt::ElideRight,
                                                      lower.width() - 2 * pad));
            x += m_columnWidths[k];
        }
        c = end;
    }
    y += m_headerRowHeight * levels;

    // Rows.
    painter.setFont(m_textFont);
    const QFontMetricsF metrics(m_textFont, painter.device());
    // With 45 rows at 20 a page, page index 2 covers rows 40 to 44.
    const int first = page * m_rowsPerPage;
    const int last = qMin(int(m_report.rows.size()), first + m_rowsPerPage);
    for (int r = first; r < last; ++r) {
        x = left;
        for (int c = 0; c < columns; ++c) {
            const QRectF cell(x, y, m_columnWidths[c], m_rowHeight);
            painter.drawRect(cell);
            const Qt::Alignment align
                = (m_report.columns[c].numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
            // Each row must hold a cell for every column, since c indexes both.
            painter.drawText(cell.adjusted(pad, 0, -pad, 0), align,
                             metrics.elidedText(m_report.rows[r][c].text, Qt::ElideRight,
                                                cell.width() - 2 * pad));
            x += m_columnWidths[c];
        }
        y += m_rowHeight;
    }

    // Footer.
    painter.setFont(m_footerFont);
    // Both texts share one box, set from opposite edges. The time is the report's printedAt, so
    // repaints of a preview show the same one.
    const QRectF footer(left, m_page.bottom() - m_footerHeight, width, m_footerHeight);
    painter.drawText(footer, Qt::AlignLeft | Qt::AlignBottom,
                     QStringLiteral("打印日期：")
                         + m_report.printedAt.toString(QStringLiteral("yyyy-MM-dd hh:mm")));
    painter.drawText(footer, Qt::AlignRight | Qt::AlignBottom,
                     QStringLiteral("第 %1 页 / 共 %2 页").arg(page + 1).arg(m_pageCount));
}

} // namespace reportview
