/*
 * Paints a totals row by reusing QHeaderView on the grid's GridModel, asking footerText() and
 * isNumeric() for the text and its alignment whenever a section is painted.
 */
#include "ui/GridFooter.h"

#include "ui/GridModel.h"

#include <QPainter>

namespace ui {

GridFooter::GridFooter(GridModel *model, QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("footer"));
    setModel(model);
    setSectionsClickable(false);
    setSectionResizeMode(QHeaderView::Fixed);
    // With no minimum width, a footer section can follow a column however narrow the column header
    // makes it.
    setMinimumSectionSize(0);
    setFocusPolicy(Qt::NoFocus);
}

QSize GridFooter::sizeHint() const
{
    return QSize(QHeaderView::sizeHint().width(), fontMetrics().height() + 6);
}

void GridFooter::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    painter->fillRect(rect, palette().color(QPalette::Button));
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.topLeft(), rect.topRight());
    const QString text = m_model->footerText(logicalIndex);
    // The fill and border lines come first, so a column without footer text still shows a cell.
    if (text.isEmpty())
        return;
    painter->setPen(palette().color(QPalette::ButtonText));
    const Qt::Alignment align
        = (m_model->isNumeric(logicalIndex) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    painter->drawText(rect.adjusted(3, 0, -3, 0), int(align), text);
}

} // namespace ui
