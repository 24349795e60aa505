#pragma once

#include "boundary/SheetDocument.h"

#include <QFont>
#include <QMarginsF>
#include <QRectF>
#include <QVector>

class QPainter;
class QPrinter;

namespace reportview {

// Lays a printout in sections on pages: the title, the section's head lines and the column
// header on every page, the rows (at least the document's row height, for writing in), the foot
// lines and "第 N 页 / 共 M 页" at the bottom, N and M counted within the section. Every section
// starts on a new page.
class SheetPainter
{
public:
    struct Page
    {
        int section = 0;
        int firstRow = 0; // rows and blank rows of the section counted together
        int rowCount = 0;
        int number = 1; // within the section
        int pagesOfSection = 1;
    };

    explicit SheetPainter(const suite::SheetDocument &document);

    // A4 portrait with 10 mm margins (landscape when the columns are wide), unless the printer
    // has a page size already.
    void setUp(QPrinter &printer) const;
    // Paints every page; false when painting failed.
    bool print(QPrinter &printer);

    // The pages of the document on that printer (set up as setUp does), before painting.
    int countPages(QPrinter &printer);

    // Measures and paginates for a page of that size in device pixels at that resolution.
    void layout(const QRectF &pageRect, int resolution);
    const QVector<Page> &pages() const { return m_pages; }

private:
    void paintPage(QPainter &painter, const Page &page);
    int rowsOf(const suite::SheetSection &section) const;

    const suite::SheetDocument &m_document;
    QRectF m_page;
    int m_resolution = 96;
    QFont m_titleFont;
    QFont m_textFont;
    QFont m_headerFont;
    QVector<double> m_columnWidths;
    double m_rowHeight = 0;
    double m_lineHeight = 0;
    double m_titleHeight = 0;
    QVector<Page> m_pages;
};

} // namespace reportview
