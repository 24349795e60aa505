#pragma once

#include <QHeaderView>

namespace ui {

class GridModel;

// The footer row: a horizontal header over the grid's model (so it has one section per
// column) that paints the footer texts in the fixed-cell colour. The grid keeps its section
// sizes, hidden sections and offset equal to the column header's.
class GridFooter : public QHeaderView
{
public:
    GridFooter(GridModel *model, QWidget *parent);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    GridModel *m_model;
};

} // namespace ui
