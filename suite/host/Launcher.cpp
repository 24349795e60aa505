/*
 * Builds the main window from a user line and two buttons, and reports what the user does as
 * signals. A click emits screenRequested() with the screen's key; closing the window emits
 * closed() one turn of the event loop later. The window opens nothing itself.
 */
#include "host/Launcher.h"

#include "ui/Icons.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace host {

Launcher::Launcher(const QString &userText, QWidget *parent)
    : QWidget(parent)
    , m_hwGl(new QPushButton(ui::themeIcon("system-file-manager", QStyle::SP_DirIcon), "货位管理",
                             this))
    , m_ypDx(
          new QPushButton(ui::themeIcon("x-office-spreadsheet", QStyle::SP_FileDialogDetailedView),
                          "以盘定销", this))
{
    setObjectName("frmLauncher");
    setWindowTitle("天枢商业信息管理系统");
    m_hwGl->setObjectName("btnHwGl");
    m_ypDx->setObjectName("btnYpDx");
    // Both buttons get the same size, so the row stays even whatever the length of their texts.
    for (QPushButton *b : {m_hwGl, m_ypDx}) {
        b->setMinimumSize(160, 64);
        b->setIconSize(QSize(32, 32));
    }
    auto *user = new QLabel(userText, this);
    user->setObjectName("lblUser");
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_hwGl);
    buttons->addWidget(m_ypDx);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(user);
    layout->addLayout(buttons);
    connect(m_hwGl, &QPushButton::clicked, this, [this] { Q_EMIT screenRequested("hwgl"); });
    connect(m_ypDx, &QPushButton::clicked, this, [this] { Q_EMIT screenRequested("ypdx"); });
}

void Launcher::closeEvent(QCloseEvent *event)
{
    // The base class runs first, because the test below needs its final word on whether the close
    // was accepted.
    QWidget::closeEvent(event);
    // Told once the window is really hidden: during the event it still counts as shown.
    if (event->isAccepted())
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT closed(); }, Qt::QueuedConnection);
}

} // namespace host
