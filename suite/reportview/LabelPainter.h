#pragma once

#include "boundary/LabelDocument.h"

#include <QRectF>
#include <QString>

class QPainter;
class QPrinter;

namespace reportview {

// Paints labels onto pages: a grid of labels on each sheet, or one label a page on a roll. Each
// label shows its lines above, the bar code as libzint encodes it (its vector output, with the
// human-readable text zint places) and its lines below.
class LabelPainter
{
public:
    explicit LabelPainter(const suite::LabelDocument &document);

    // The page size of the layout (a sheet, or one roll label), no printer margins.
    void setUp(QPrinter &printer) const;
    bool print(QPrinter &printer);

    int labelsPerPage() const;
    int pageCount() const;
    // The same, in the form the entry points ask every painter (the layout fixes the pages).
    int countPages(QPrinter &) const { return pageCount(); }
    // The label's place on its page, in millimetres from the page's corner.
    QRectF labelRectMm(int index) const;

    // Paints the bar code into target (device pixels), as large as fits with the bars' aspect
    // kept; false with error set when zint refuses the data.
    static bool paintBarcode(QPainter &painter, const QRectF &target, const QString &data,
                             suite::BarcodeKind kind, QString *error);

private:
    void paintLabel(QPainter &painter, const suite::Label &label, const QRectF &rect,
                    double pixelsPerMm);

    const suite::LabelDocument &m_document;
};

} // namespace reportview
