/*
 * Assembles the list screen from top to bottom: control panel, grid panel, status strip. Data runs
 * from the query through the data source to the grid. The query is left closed here, without
 * connection or statement.
 */
#include "framework/ListScreen.h"

#include "framework/BasePanels.h"

#include "db/DataSource.h"
#include "db/Query.h"
#include "ui/DataGrid.h"
#include "ui/Icons.h"

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

TfrmBaseACx::TfrmBaseACx(QWidget *owner, const QString &name)
    : TfrmBaseA(owner, name)
{
    pnlTop = basepanels::makePanel(this, QStringLiteral("pnlTop"), true, 2);
    pnlTop->setFixedHeight(58);
    formLayout()->addWidget(pnlTop);

    Panel2 = basepanels::makePanel(this, QStringLiteral("Panel2"), false);
    pnlHead = basepanels::makePanel(Panel2, QStringLiteral("pnlHead"), true);
    Panel2->layout()->addWidget(pnlHead);
    // The stretch factor gives the grid panel the height left over by the panel above and the
    // strip below.
    formLayout()->addWidget(Panel2, 1);

    qryHead = new db::Query(this);
    qryHead->setObjectName(QStringLiteral("qryHead"));
    dsHead = new db::DataSource(this);
    dsHead->setObjectName(QStringLiteral("dsHead"));
    // The query, source and grid are linked before any opening, so a derived screen only has to
    // prepare and open qryHead.
    dsHead->setDataSet(qryHead);
    dgrdHead = new ui::DataGrid(pnlHead);
    dgrdHead->setObjectName(QStringLiteral("dgrdHead"));
    dgrdHead->setDataSource(dsHead);
    basepanels::applyGridSettings(dgrdHead);
    pnlHead->layout()->addWidget(dgrdHead);

    // The strip is made with a zero count, and its label comes back through the last argument for
    // later updates.
    Panel1 = basepanels::makeStatusStrip(this, QStringLiteral("Panel1"),
                                         QStringLiteral("记录数：0"), &pnlRecordcount);
    formLayout()->addWidget(Panel1);

    imlBaseACx.append(
        ui::themeIcon(QStringLiteral("edit-find"), QStyle::SP_FileDialogContentsView));
}
