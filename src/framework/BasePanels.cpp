/*
 * Builds the bevelled panels and status strips of the base layouts and gives grids their common
 * look. makePanel() is the base step: it puts a zero-spacing horizontal layout on a frame, and
 * makeStatusStrip() fills that layout from the left with labels. statusHint() later works on such
 * a strip, so it relies on that layout and on the record count being its first item. Qt parentage
 * owns the widgets made here.
 */
#include "framework/BasePanels.h"

#include "ui/DataGrid.h"
#include "ui/Fonts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QTableView>

namespace basepanels {

QFrame *makePanel(QWidget *parent, const QString &name, bool lowered, int border)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(name);
    if (lowered) {
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setLineWidth(1);
    }
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(border, border, border, border);
    layout->setSpacing(0);
    return panel;
}

void applyGridSettings(ui::DataGrid *grid)
{
    const QColor fixedColor(242, 249, 253);
    const QFont font = ui::songFont(12);
    grid->setFont(font);
    grid->setFooterVisible(true);
    QTableView *view = grid->view();
    // The view and the fixed widgets below get the font one by one, beside the grid itself.
    view->setFont(font);
    // Fixed cells: the column titles, the row indicator and the footer row.
    for (QWidget *fixed : {static_cast<QWidget *>(view->horizontalHeader()),
                           static_cast<QWidget *>(view->verticalHeader()),
                           static_cast<QWidget *>(grid->footerView())}) {
        // A grid may have no footer widget; the null entry is skipped.
        if (!fixed)
            continue;
        QPalette palette = fixed->palette();
        palette.setColor(QPalette::Button, fixedColor);
        palette.setColor(QPalette::Window, fixedColor);
        fixed->setPalette(palette);
        fixed->setFont(font);
    }
}

QFrame *makeStatusStrip(QWidget *parent, const QString &name, const QString &caption,
                        QLabel **recordCount)
{
    QFrame *strip = makePanel(parent, name, false);
    strip->setFixedHeight(20);
    auto *label = new QLabel(caption, strip);
    label->setObjectName(QStringLiteral("pnlRecordcount"));
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setFixedWidth(256);
    strip->layout()->addWidget(label);
    // Beside the count, without a bevel: the condition in force and the last action's result.
    for (const char *name : {"pnlCondition", "pnlMessage"}) {
        auto *text = new QLabel(strip);
        text->setObjectName(QString::fromLatin1(name));
        text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        text->setContentsMargins(8, 0, 0, 0);
        strip->layout()->addWidget(text);
    }
    // The cast holds because makePanel() installs a QHBoxLayout. The stretch takes the spare
    // width, so the labels stay at the left.
    static_cast<QHBoxLayout *>(strip->layout())->addStretch(1);
    *recordCount = label;
    return strip;
}

QLabel *statusHint(QFrame *strip)
{
    // The object name is the only record of an earlier hint, so renaming the label would add a
    // second one on the next call.
    if (auto *hint = strip->findChild<QLabel *>(QStringLiteral("pnlHint")))
        return hint;
    auto *hint = new QLabel(strip);
    hint->setObjectName(QStringLiteral("pnlHint"));
    hint->setFrameShape(QFrame::Panel);
    hint->setFrameShadow(QFrame::Sunken);
    hint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto *layout = static_cast<QHBoxLayout *>(strip->layout());
    // Index 0 is the record count, so the hint lands at 1 and moves pnlCondition to 2, pnlMessage
    // to 3 and the stretch to 4. Its factor 1 equals that of the stretch, so both share the spare
    // width.
    layout->insertWidget(1, hint, 1); // before the stretch
    hint->show(); // at once, also when the strip is on screen already
    return hint;
}

} // namespace basepanels
