/*
 * Lays out labels on a sheet grid or one per page on a roll, and paints them with text and a bar
 * code. Positions are computed in millimetres from the paper's corner and turned into printer
 * pixels only in print, so setUp has to give the printer the matching page, without margins,
 * beforehand. zint encodes a bar code into rectangles and strings, which are scaled and drawn here
 * with QPainter.
 */
#include "LabelPainter.h"

#include "PageProgress.h"

#include "ui/Fonts.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>

#include <zint.h>

#include <memory>

namespace reportview {

namespace {

// Lets a unique_ptr own the zint symbol, so every early return of paintBarcode frees it.
struct SymbolDeleter
{
    void operator()(zint_symbol *symbol) const { ZBarcode_Delete(symbol); }
};

// The size is cut to whole pixels and kept at 1 or more, because Qt does not accept a pixel size
// of 0.
QFont labelFont(double pixelSize, bool bold)
{
    QFont f = ui::songFont();
    f.setPixelSize(qMax(1, int(pixelSize)));
    f.setBold(bold);
    return f;
}

} // namespace

LabelPainter::LabelPainter(const suite::LabelDocument &document)
    : m_document(document)
{ }

// At least 1 even when the layout holds zeros, so the other methods can divide by it.
int LabelPainter::labelsPerPage() const
{
    const suite::LabelLayout &l = m_document.layout;
    return l.roll ? 1 : qMax(1, l.columns) * qMax(1, l.rows);
}

// Rounds up: 25 labels at 24 per page need 2 pages. An empty document still counts as one page.
int LabelPainter::pageCount() const
{
    const int n = int(m_document.labels.size());
    return qMax(1, (n + labelsPerPage() - 1) / labelsPerPage());
}

// The index runs through the whole document and labels fill a page row by row. With 3 columns and
// 8 rows, index 28 is place 4 on its page: column 1, row 1, both from zero. On a 210 mm page with
// 6 mm margins a label is 198 / 3 = 66 mm wide, so its left edge is at 72 mm.
QRectF LabelPainter::labelRectMm(int index) const
{
    const suite::LabelLayout &l = m_document.layout;
    if (l.roll)
        return QRectF(0, 0, l.labelWidthMm, l.labelHeightMm);
    const int columns = qMax(1, l.columns);
    const int rows = qMax(1, l.rows);
    const int onPage = index % labelsPerPage();
    const double w = (l.pageWidthMm - 2 * l.marginXMm) / columns;
    const double h = (l.pageHeightMm - 2 * l.marginYMm) / rows;
    return QRectF(l.marginXMm + (onPage % columns) * w, l.marginYMm + (onPage / columns) * h, w, h);
}

void LabelPainter::setUp(QPrinter &printer) const
{
    const suite::LabelLayout &l = m_document.layout;
    const QSizeF size
        = l.roll ? QSizeF(l.labelWidthMm, l.labelHeightMm) : QSizeF(l.pageWidthMm, l.pageHeightMm);
    // QPageSize keeps a custom size as given; "portrait" then means exactly that width and
    // height (a landscape layout would swap them), which is how a roll printer feeds its label.
    const QPageSize pageSize(size, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    // With full page and zero margins the painter's origin is the corner of the paper, which is
    // where labelRectMm measures from.
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(pageSize, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                      QPageLayout::Millimeter));
    printer.setDocName(m_document.title.isEmpty() ? QStringLiteral("标签") : m_document.title);
}

bool LabelPainter::print(QPrinter &printer)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // Dots per inch to pixels per millimetre: 600 dpi gives about 23.6.
    const double pixelsPerMm = printer.resolution() / 25.4;
    const int pages = pageCount();
    for (int p = 0; p < pages; ++p) {
        // A false from the progress step ends the job before this page is started, and the caller
        // sees false as it does for a printer failure.
        if (!PageProgress::step(p + 1, pages))
            return false;
        // begin has already opened the first page, so a new one is asked for only from the second
        // on.
        if (p > 0 && !printer.newPage())
            return false;
        // The last page may be partly filled: with 25 labels at 24 per page, page index 1 draws
        // only label 24.
        for (int i = p * labelsPerPage();
             i < qMin(int(m_document.labels.size()), (p + 1) * labelsPerPage()); ++i) {
            const QRectF mm = labelRectMm(i);
            const QRectF rect(mm.x() * pixelsPerMm, mm.y() * pixelsPerMm, mm.width() * pixelsPerMm,
                              mm.height() * pixelsPerMm);
            paintLabel(painter, m_document.labels[i], rect, pixelsPerMm);
        }
    }
    return painter.end();
}

void LabelPainter::paintLabel(QPainter &painter, const suite::Label &label, const QRectF &rect,
                              double pixelsPerMm)
{
    // Room inside the label: a roll has its own margins, a sheet's cut labels 2 mm.
    const double inset = (m_document.layout.roll ? m_document.layout.marginXMm : 2) * pixelsPerMm;
    // The space above and below is 0.6 of that at the sides: 2 mm left and right, 1.2 mm top and
    // bottom.
    const QRectF inner = rect.adjusted(inset, inset * 0.6, -inset, -inset * 0.6);
    if (inner.width() <= 0 || inner.height() <= 0)
        return;
    // Text lines take a share of the height; the bar code gets the rest.
    const int lines = int(label.above.size() + label.below.size());
    // Dividing by lines + 3, or by 4 at least, leaves three line heights or more for the bar code.
    // With 30 mm and 3 lines the share is 5 mm, which the cap lowers to 4.5 mm.
    const double lineHeight = qMin(inner.height() / qMax(4, lines + 3), 4.5 * pixelsPerMm);
    painter.save();
    painter.setPen(Qt::black);
    double y = inner.top();
    for (int i = 0; i < label.above.size(); ++i) {
        const QFont font = labelFont(lineHeight * (i == 0 ? 0.85 : 0.7), i == 0);
        painter.setFont(font);
        // Measured for the painter's device, so the shortening fits the printer's resolution and
        // not the screen's.
        const QFontMetricsF metrics(font, painter.device());
        painter.drawText(QRectF(inner.left(), y, inner.width(), lineHeight), Qt::AlignCenter,
                         metrics.elidedText(label.above[i], Qt::ElideRight, inner.width()));
        y += lineHeight;
    }
    // The lower lines are anchored to the bottom edge; the bar code takes what lies between them
    // and the upper ones.
    const double bottom = inner.bottom() - label.below.size() * lineHeight;
    if (!label.barcode.isEmpty() && bottom - y > lineHeight) {
        QString error;
        const QRectF area(inner.left(), y + lineHeight * 0.2, inner.width(),
                          bottom - y - lineHeight * 0.4);
        // If the code cannot be drawn, its text and the reason are printed in its place, so the
        // label still identifies the item.
        if (!paintBarcode(painter, area, label.barcode, label.kind, &error)) {
            painter.setFont(labelFont(lineHeight * 0.7, false));
            painter.drawText(area, Qt::AlignCenter, label.barcode + u'\n' + error);
        }
    }
    y = bottom;
    painter.setFont(labelFont(lineHeight * 0.7, false));
    for (const QString &line : label.below) {
        painter.drawText(QRectF(inner.left(), y, inner.width(), lineHeight), Qt::AlignCenter, line);
        y += lineHeight;
    }
    painter.restore();
}

// Every failure returns before anything is drawn, which leaves the target area free for the
// caller's replacement text.
bool LabelPainter::paintBarcode(QPainter &painter, const QRectF &target, const QString &data,
                                suite::BarcodeKind kind, QString *error)
{
    // zint would take shorter digit strings as EAN-8 or an add-on: an EAN-13 has 13 digits.
    static const QRegularExpression thirteenDigits(QStringLiteral("^[0-9]{13}$"));
    if (kind == suite::BarcodeKind::Ean13 && !thirteenDigits.match(data).hasMatch()) {
        *error = QStringLiteral("不是 13 位的 EAN-13 条码");
        return false;
    }
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol) {
        *error = QStringLiteral("条码库不可用");
        return false;
    }
    // EANX_CHK: the thirteenth digit is the check digit, and zint refuses a wrong one.
    symbol->symbology = kind == suite::BarcodeKind::Ean13 ? BARCODE_EANX_CHK : BARCODE_CODE128;
    // Asks zint for the readable text too; it arrives as the strings drawn at the end.
    symbol->show_hrt = 1;
    symbol->input_mode = UNICODE_MODE;
    const QByteArray bytes = data.toUtf8();
    const int result = ZBarcode_Encode_and_Buffer_Vector(
        symbol.get(), reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size()),
        0);
    // Results below ZINT_ERROR are warnings, and the symbol can still be used.
    if (result >= ZINT_ERROR || !symbol->vector) {
        *error = QString::fromLatin1(symbol->errtxt);
        return false;
    }
    const zint_vector *vector = symbol->vector;
    if (vector->width <= 0 || vector->height <= 0) {
        *error = QStringLiteral("条码为空");
        return false;
    }
    // One scale for both directions: the bars keep their proportions, the code its quiet zones.
    const double scale = qMin(target.width() / vector->width, target.height() / vector->height);
    // Centres the code in the area. A 200 x 100 vector in a 600 x 200 area gets scale 2, so it is
    // 400 wide with 100 free on each side.
    const double ox = target.left() + (target.width() - vector->width * scale) / 2;
    const double oy = target.top() + (target.height() - vector->height * scale) / 2;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const zint_vector_rect *r = vector->rectangles; r; r = r->next) {
        // zint's colour 8 is white (the background); everything else is ink.
        painter.fillRect(
            QRectF(ox + r->x * scale, oy + r->y * scale, r->width * scale, r->height * scale),
            r->colour == 8 ? Qt::white : Qt::black);
    }
    painter.setPen(Qt::black);
    for (const zint_vector_string *s = vector->strings; s; s = s->next) {
        QFont font = ui::songFont();
        font.setPixelSize(qMax(1, int(s->fsize * scale)));
        painter.setFont(font);
        const QString text = QString::fromUtf8(reinterpret_cast<const char *>(s->text), s->length);
        // zint gives an anchor point, while drawText starts at the left: centred text (0) moves
        // back by half its width, right-aligned text (2) by all of it, and other text stays.
        const double advance = QFontMetricsF(font, painter.device()).horizontalAdvance(text);
        double x = ox + s->x * scale;
        if (s->halign == 0)
            x -= advance / 2;
        else if (s->halign == 2)
            x -= advance;
        painter.drawText(QPointF(x, oy + s->y * scale), text);
    }
    painter.restore();
    return true;
}

} // namespace reportview
