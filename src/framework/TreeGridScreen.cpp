/*
 * Fills the space below the inherited tool bar with a top panel, a splitter holding tree and grid,
 * and a status strip. All of it happens in the constructor, and the order of the addWidget calls
 * on formLayout() is the order on screen.
 */
#include "framework/TreeGridScreen.h"

#include "framework/BasePanels.h"

#include "ui/DataGrid.h"
#include "ui/TreeView.h"

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QSplitter>
#include <QVBoxLayout>

TfrmBaseARpt::TfrmBaseARpt(QWidget *owner, const QString &name)
    : TfrmBaseA(owner, name)
{
    Panel1 = basepanels::makePanel(this, QStringLiteral("Panel1"), true);
    Panel1->setFixedHeight(41);
    formLayout()->addWidget(Panel1);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(2);
    Splitter1->setChildrenCollapsible(false);

    pnleft = basepanels::makePanel(Splitter1, QStringLiteral("pnleft"), false, 2);
    ftvItem = new ui::TreeView(pnleft);
    ftvItem->setObjectName(QStringLiteral("ftvItem"));
    ftvItem->setIndentation(19);
    pnleft->layout()->addWidget(ftvItem);

    pnlRight = basepanels::makePanel(Splitter1, QStringLiteral("pnlRight"), false, 2);
    dgrdHead = new ui::DataGrid(pnlRight);
    dgrdHead->setObjectName(QStringLiteral("dgrdHead"));
    basepanels::applyGridSettings(dgrdHead);
    pnlRight->layout()->addWidget(dgrdHead);

    // Tree first, grid second: the indices and sizes below rely on this order.
    Splitter1->addWidget(pnleft);
    Splitter1->addWidget(pnlRight);
    // Dragging the splitter resizes the left pane; the right one takes what the window gains.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    // Starting widths only; the splitter fits them to the width it really has.
    Splitter1->setSizes({217, 600});
    // Stretch 1 gives the splitter the spare height.
    formLayout()->addWidget(Splitter1, 1);

    Panel2 = basepanels::makeStatusStrip(this, QStringLiteral("Panel2"), QStringLiteral("记录数："),
                                         &pnlRecordcount);
    formLayout()->addWidget(Panel2);
}
