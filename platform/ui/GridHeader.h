#pragma once

#include "zyplatform_global.h"

#include <QHeaderView>

namespace ui {

// The grid's column header with title levels: a "|" in a title splits it into levels
// ("颜色|编码"). Adjacent visible columns whose titles share the leading levels share one
// spanning cell for them; a title with fewer levels fills the rest of the height.
class ZYPLATFORM_EXPORT GridHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit GridHeader(QWidget *parent = nullptr);

    int levelCount() const; // the deepest title's number of levels, at least 1
    QStringList titleLevels(int logicalIndex) const;
    // The cell that shows the given level of a column, in viewport coordinates: for an upper
    // level the whole span; an empty rectangle when the column has no such level.
    QRect levelRect(int logicalIndex, int level) const;

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    bool sharesLevel(int logicalA, int logicalB, int level) const;
    int levelHeight() const;
};

} // namespace ui
