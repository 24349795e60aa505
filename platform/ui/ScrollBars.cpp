#include "ui/ScrollBars.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPaintDevice>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionComplex>
#include <QtMath>

#include <algorithm>

namespace ui {

namespace {

// Qt's raster engine hands a fill of more than 96 spans to the global thread pool and waits for
// it. A tall scroll bar holds such fills at every repaint: its groove and its lengthwise lines
// (a span a line) and its antialiased slider (several spans a line). Waking the pool's threads
// costs more than the fills themselves, 1-3 ms of a screen's open, most of it waiting. A tall
// bar is painted instead band by band into small images (64 device lines; 8 where the slider
// is), where no fill has that many spans, and each band is then drawn where it belongs. A clip
// would not do: the style sets clips of its own. The style first fills the whole bar with its
// opaque groove, so every pixel of a band is opaque when it is drawn: the result is that of one
// whole paint. (A wide bar's lengthwise lines are runs of single pixels, each its own span;
// cutting them into pieces changes the pixels where outlines meet, so wide bars paint whole.)
constexpr int kBandLines = 64;
constexpr int kSliderBandLines = 8;

class BandedScrollBarStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget) const override
    {
        const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
        const qreal ratio = painter && painter->device()
            ? std::max<qreal>(painter->device()->devicePixelRatio(), 1.0)
            : 1.0;
        const int lines = std::max(1, int(kBandLines / ratio));
        // Only an opaque groove under the rest makes a band's pixels its own; only a plain
        // offset maps a band back onto the device line for line. A short bar has no fill to cut.
        if (control != CC_ScrollBar || !bar || !painter || bar->orientation != Qt::Vertical
            || !(bar->subControls & SC_ScrollBarGroove) || option->rect.height() <= lines
            || option->rect.width() <= 0
            || proxy()->styleHint(SH_ScrollBar_Transient, option, widget)
            || painter->transform().type() > QTransform::TxTranslate) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const int sliderLines = std::max(1, int(kSliderBandLines / ratio));
        const QRect r = option->rect;
        const QRect slider = proxy()->subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
        const bool hasSlider = (bar->subControls & SC_ScrollBarSlider) && slider.isValid();
        for (int y = r.top(), height = 0; y <= r.bottom(); y += height) {
            if (hasSlider && y < slider.top())
                height = std::min(lines, slider.top() - y);
            else if (hasSlider && y <= slider.bottom())
                height = std::min(sliderLines, slider.bottom() + 1 - y);
            else
                height = lines;
            paintBand(QRect(r.left(), y, r.width(), std::min(height, r.bottom() + 1 - y)), ratio,
                      *bar, painter, widget);
        }
    }

private:
    void paintBand(const QRect &band, qreal ratio, const QStyleOptionSlider &bar,
                   QPainter *painter, const QWidget *widget) const
    {
        QImage image(qCeil(band.width() * ratio), qCeil(band.height() * ratio),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHints(painter->renderHints());
            p.setPen(painter->pen());
            p.setBrush(painter->brush());
            p.setFont(painter->font());
            p.setBackground(painter->background());
            p.translate(-band.topLeft());
            QProxyStyle::drawComplexControl(CC_ScrollBar, &bar, &p, widget);
        }
        painter->drawImage(band.topLeft(), image);
    }
};

} // namespace

QStyle *bandedScrollBarStyle()
{
    // One for the application, over a style of its style's name (a proxy owns its base style,
    // and the application's own belongs to the application); made again when the application's
    // style changes, and gone with the application.
    static QPointer<QProxyStyle> banded;
    QStyle *current = QApplication::style();
    const QString name = current ? current->name() : QString();
    if (!banded || banded->baseStyle()->name() != name) {
        QStyle *base = QStyleFactory::create(name);
        if (!base)
            return current;
        banded = new BandedScrollBarStyle(base);
        banded->setParent(qApp);
    }
    return banded;
}

void paintScrollBarsInBands(QAbstractScrollArea *area)
{
    area->verticalScrollBar()->setStyle(bandedScrollBarStyle());
}

} // namespace ui
