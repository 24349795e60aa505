/*
 * Draws a column header of several rows by splitting titles at "|" and merging equal upper cells
 * of neighbouring columns. titleLevels() reads the titles from the model on every call, so no
 * levels are stored here. levelCount() sets the height that sizeHint() asks for, and levelRect()
 * divides the real height among the levels and finds how far a cell spans. paintSection() then
 * draws one column's cells from top to bottom.
 */
#include "ui/GridHeader.h"

#include <QPainter>
#include <QStyleOptionHeader>

namespace ui {

GridHeader::GridHeader(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
}

QStringList GridHeader::titleLevels(int logicalIndex) const
{
    if (!model())
        return {};
    const QString title = model()->headerData(logicalIndex, Qt::Horizontal).toString();
    // An empty title still splits into one empty level, so its column gets a blank cell over the
    // full height.
    return title.split(QLatin1Char('|'));
}

int GridHeader::levelCount() const
{
    int levels = 1;
    if (!model())
        return levels;
    const int n = model()->columnCount(rootIndex());
    // Hidden columns count too, so hiding the one with the deepest title leaves the header's
    // height unchanged.
    for (int i = 0; i < n; ++i)
        levels = qMax(levels, int(titleLevels(i).size()));
    return levels;
}

int GridHeader::levelHeight() const
{
    return fontMetrics().height() + 6;
}

QSize GridHeader::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    size.setHeight(levelHeight() * levelCount());
    return size;
}

// Two columns share a level's cell when both have a deeper level and agree up to this one.
bool GridHeader::sharesLevel(int logicalA, int logicalB, int level) const
{
    const QStringList a = titleLevels(logicalA);
    const QStringList b = titleLevels(logicalB);
    if (a.size() <= level + 1 || b.size() <= level + 1)
        return false;
    // The whole path down to the level is compared: "A|x|1" and "B|x|2" stay apart at level 1
    // although both read "x" there.
    for (int i = 0; i <= level; ++i) {
        if (a.at(i) != b.at(i))
            return false;
    }
    return true;
}

QRect GridHeader::levelRect(int logical, int level) const
{
    const QStringList levels = titleLevels(logical);
    if (level < 0 || level >= levels.size() || isSectionHidden(logical))
        return {};
    const int total = height() > 0 ? height() : sizeHint().height();
    const int levelsShown = levelCount();
    const int lh = total / levelsShown;
    const int top = level * lh;
    const bool last = level == levels.size() - 1;
    // The last level takes what is left, including the remainder of the division. At height 41
    // with two levels, "A|x" gets 0 to 20 and 20 to 41, while a plain "B" gets 0 to 41.
    const int bottom = last ? total : top + lh;

    int left = sectionViewportPosition(logical);
    int right = left + sectionSize(logical);
    if (!last) {
        const int visual = visualIndex(logical);
        // The search goes by visual position, so moved columns merge by where they now stand. A
        // hidden column is stepped over and does not end the span.
        for (int v = visual - 1; v >= 0; --v) {
            const int l = logicalIndex(v);
            if (isSectionHidden(l))
                continue;
            if (!sharesLevel(l, logical, level))
                break;
            left = sectionViewportPosition(l);
        }
        for (int v = visual + 1; v < count(); ++v) {
            const int l = logicalIndex(v);
            if (isSectionHidden(l))
                continue;
            if (!sharesLevel(l, logical, level))
                break;
            right = sectionViewportPosition(l) + sectionSize(l);
        }
    }
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void GridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    const QStringList levels = titleLevels(logicalIndex);
    const QVariant align = model()->headerData(logicalIndex, Qt::Horizontal, Qt::TextAlignmentRole);
    for (int level = 0; level < levels.size(); ++level) {
        // Under a span, each visible column draws the full spanning cell again, so it comes out
        // whole whichever of them is repainted.
        QRect cell = levelRect(logicalIndex, level);
        if (cell.isEmpty())
            continue;
        cell.moveTop(rect.top() + cell.top());
        const bool last = level == levels.size() - 1;
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = cell;
        opt.section = logicalIndex;
        opt.text = levels.at(level);
        opt.textAlignment
            = last && align.isValid() ? align.value<Qt::Alignment>() : Qt::AlignCenter;
        opt.position = QStyleOptionHeader::Middle;
        if (isEnabled())
            opt.state |= QStyle::State_Enabled;
        painter->save();
        painter->setClipRect(cell);
        style()->drawControl(QStyle::CE_Header, &opt, painter, this);
        painter->restore();
    }
}

} // namespace ui
