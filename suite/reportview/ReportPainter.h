#pragma once

#include "ReportData.h"

#include <QFont>
#include <QMarginsF>
#include <QPageLayout>
#include <QRectF>

class QPainter;
class QPrinter;

namespace reportview {

// The printouts' Song face at a size in points.
QFont songAt(double pointSize, bool bold = false);

// Print settings handed over by the caller: page margins in millimetres (left, top, right,
// bottom; 5 to 50) and whether the printout may turn to landscape when the columns fit better.
struct PrintOptions
{
    QMarginsF marginsMm {10, 10, 10, 10};
    bool allowLandscape = true;
    static PrintOptions fromArguments(int option1, int option2, int option3, int option4,
                                      int optionFlag);
};

// Lays a report out on pages: the title and extra lines, the column header (two rows when a
// title has levels) repeated on every page, the rows, and a footer with the print date and
// "第 N 页 / 共 M 页". Columns keep their on-screen proportions and fill the page width; the
// font shrinks (down to 6 pt) when the page is too narrow for them.
class ReportPainter
{
public:
    explicit ReportPainter(const ReportData &report);

    // Portrait or landscape, whichever shows the columns larger (landscape only if allowed).
    QPageLayout::Orientation bestOrientation(const QPageSize &pageSize,
                                             const PrintOptions &options) const;
    // Prepares the printer: A4 unless it has a page size, orientation, margins.
    void setUp(QPrinter &printer, const PrintOptions &options) const;

    // Paints every page onto the printer as it is set up; false when painting failed.
    bool print(QPrinter &printer);

    // After print() (or layout()): pages and rows per page.
    int pageCount() const { return m_pageCount; }
    int rowsPerPage() const { return m_rowsPerPage; }
    // Measures for a page of that size in device pixels at that resolution.
    void layout(const QRectF &pageRect, int resolution);

private:
    void paintPage(QPainter &painter, int page);
    double naturalWidthMm() const;

    const ReportData &m_report;
    QRectF m_page;
    QFont m_titleFont;
    QFont m_textFont;
    QFont m_footerFont;
    QVector<double> m_columnWidths; // device pixels
    double m_rowHeight = 0;
    double m_headerRowHeight = 0;
    double m_topHeight = 0; // title and extra lines
    double m_footerHeight = 0;
    int m_rowsPerPage = 1;
    int m_pageCount = 1;
    int m_resolution = 96;
};

} // namespace reportview
