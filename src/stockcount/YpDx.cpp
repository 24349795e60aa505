#include "stockcount/YpDx.h"

#include "entry/Application.h"

namespace {

QWidget *makeYpDx(QWidget *owner)
{
    return new TfrmYpDx(owner);
}

const bool registered = RegisterScreenFactory(ScreenKind::YpDx, makeYpDx);

} // namespace

TfrmYpDx::TfrmYpDx(QWidget *owner)
    : QWidget(owner, Qt::Window)
{
    setObjectName("frmYpDx");
    setWindowTitle("以盘定销商品");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowState(Qt::WindowMaximized);
}

TfrmYpDx::~TfrmYpDx()
{
    if (const CloseProc proc = Library().YpDxCloseProc)
        proc();
}
