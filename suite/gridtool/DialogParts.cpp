/*
 * Makes the buttons and column captions that the grid dialogs have in common, as free functions
 * without state.
 */
#include "DialogParts.h"

#include "ui/DataGrid.h"
#include "ui/Guard.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace gridtool {

QPushButton *dialogButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

QHBoxLayout *okCancelRow(QDialog *dialog)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *ok = dialogButton(dialog, "btnOk", QStringLiteral("确定"));
    ok->setDefault(true);
    auto *cancel = dialogButton(dialog, "btnCancel", QStringLiteral("取消"));
    row->addWidget(ok);
    row->addWidget(cancel);
    // accept() is virtual, so a dialog's own override, such as the one that saves a column layout,
    // runs inside ui::guard. reject() is connected without it.
    QObject::connect(ok, &QPushButton::clicked, dialog,
                     [dialog] { ui::guard(dialog, [dialog] { dialog->accept(); }); });
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return row;
}

QString columnTitle(const ui::GridColumn &column)
{
    QString t = column.title.isEmpty() ? column.fieldName : column.title;
    return t.replace(u'|', u' ');
}

} // namespace gridtool
