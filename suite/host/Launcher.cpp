#include "host/Launcher.h"

#include "boundary/Screens.h"
#include "ui/Icons.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace host {

Launcher::Launcher(const QString &userText, QWidget *parent)
    : QWidget(parent)
{
    setObjectName("frmLauncher");
    setWindowTitle("天枢商业信息管理系统");
    auto *user = new QLabel(userText, this);
    user->setObjectName("lblUser");
    auto *buttons = new QHBoxLayout;
    // A button per screen of the suite's table, which opens it by its command-line name.
    for (const suite::ScreenInfo &screen : suite::Screens) {
        auto *b = new QPushButton(this);
        switch (screen.kind) {
        case suite::ScreenKind::HwGl:
            b->setIcon(ui::themeIcon("system-file-manager", QStyle::SP_DirIcon));
            m_hwGl = b;
            break;
        case suite::ScreenKind::YpDx:
            b->setIcon(ui::themeIcon("x-office-spreadsheet", QStyle::SP_FileDialogDetailedView));
            m_ypDx = b;
            break;
        }
        b->setText(QString::fromUtf8(screen.caption));
        b->setObjectName(QStringLiteral("btn") + QLatin1String(screen.name));
        b->setMinimumSize(160, 64);
        b->setIconSize(QSize(32, 32));
        buttons->addWidget(b);
        const QString name = QString::fromLatin1(screen.commandName);
        connect(b, &QPushButton::clicked, this, [this, name] { Q_EMIT screenRequested(name); });
    }
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(user);
    layout->addLayout(buttons);
}

void Launcher::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // Told once the window is really hidden: during the event it still counts as shown.
    if (event->isAccepted())
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT closed(); }, Qt::QueuedConnection);
}

} // namespace host
