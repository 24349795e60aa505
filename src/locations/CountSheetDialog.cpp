/*
 * Builds a small prompt whose dialog result carries the answer. A helper shared with other print
 * dialogs appends the buttons and wires them to done(), and the constructor puts a hint and a
 * check box above them. The caller reads the result code and the state of chkBookQty once the
 * dialog has ended.
 */
#include "locations/CountSheetDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

void AddPrintChoiceButtons(QDialog *dialog, QBoxLayout *layout, QPushButton *&preview,
                           QPushButton *&print, QPushButton *&cancel)
{
    auto *buttons = new QHBoxLayout;
    const auto button = [&](QPushButton *&b, const char *name, const char *text, int choice) {
        b = new QPushButton(QString::fromUtf8(text), dialog);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
        // The lambda outlives this call, so it copies the dialog pointer and the number instead of
        // referring to locals.
        QObject::connect(b, &QPushButton::clicked, dialog,
                         [dialog, choice] { dialog->done(choice); });
    };
    buttons->addStretch(1);
    button(preview, "btnPreview", "预览", 1);
    button(print, "btnPrint", "打印", 2);
    // 0 equals QDialog::Rejected, so Escape gives the same answer as this button.
    button(cancel, "btnCancel", "取消", 0);
    preview->setDefault(true);
    layout->addLayout(buttons);
}

TfrmPrnCountSheet::TfrmPrnCountSheet(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPrnCountSheet"));
    setWindowTitle(QStringLiteral("打印盘点表"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("按货位和序号打印盘点表，每个货位另起一页。"), this));
    chkBookQty = new QCheckBox(QStringLiteral("打印账面数量"), this);
    chkBookQty->setObjectName(QStringLiteral("chkBookQty"));
    layout->addWidget(chkBookQty);
    AddPrintChoiceButtons(this, layout, btnPreview, btnPrint, btnCancel);
}
