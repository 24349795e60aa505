#include "host/Launcher.h"

#include "host/PasswordDialog.h"

#include "db/AliasRegistry.h"
#include "db/Error.h"
#include "ui/Icons.h"
#include "ui/MessageBox.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace host {

namespace {

const QString Title = QStringLiteral("天枢商业信息管理系统");

// What the alias names, without any password: the file, or the server and database.
QString databaseText(const QString &alias)
{
    try {
        const db::AliasConfig c = db::AliasRegistry::lookup(alias);
        if (c.engine == db::Engine::Sqlite)
            return QStringLiteral("SQLite %1").arg(c.database);
        if (!c.service.isEmpty())
            return QStringLiteral("PostgreSQL service=%1").arg(c.service);
        return QStringLiteral("PostgreSQL %1:%2/%3").arg(c.host).arg(c.port).arg(c.dbname);
    } catch (const db::Error &) {
        return {};
    }
}

} // namespace

Launcher::Launcher(const LoginData &login, QWidget *parent)
    : QWidget(parent)
    , m_login(login)
    , m_hwGl(new QPushButton(ui::themeIcon("system-file-manager", QStyle::SP_DirIcon), "货位管理",
                             this))
    , m_ypDx(
          new QPushButton(ui::themeIcon("x-office-spreadsheet", QStyle::SP_FileDialogDetailedView),
                          "以盘定销", this))
    , m_password(new QPushButton("修改口令", this))
    , m_logout(new QPushButton("注销", this))
    , m_about(new QPushButton("关于", this))
{
    setObjectName("frmLauncher");
    setWindowTitle(Title);
    m_hwGl->setObjectName("btnHwGl");
    m_ypDx->setObjectName("btnYpDx");
    m_password->setObjectName("btnPassword");
    m_logout->setObjectName("btnLogout");
    m_about->setObjectName("btnAbout");
    for (QPushButton *b : {m_hwGl, m_ypDx}) {
        b->setMinimumSize(160, 64);
        b->setIconSize(QSize(32, 32));
    }
    auto *user = new QLabel(
        QString("用户：%1 %2    数据库：%3").arg(login.userCode, login.userName, login.alias),
        this);
    user->setObjectName("lblUser");
    auto *screens = new QHBoxLayout;
    screens->addWidget(m_hwGl);
    screens->addWidget(m_ypDx);
    auto *own = new QHBoxLayout;
    own->addWidget(m_password);
    own->addWidget(m_logout);
    own->addStretch();
    own->addWidget(m_about);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(user);
    layout->addLayout(screens);
    layout->addLayout(own);
    connect(m_hwGl, &QPushButton::clicked, this, [this] { Q_EMIT screenRequested("hwgl"); });
    connect(m_ypDx, &QPushButton::clicked, this, [this] { Q_EMIT screenRequested("ypdx"); });
    connect(m_password, &QPushButton::clicked, this, &Launcher::changePassword);
    connect(m_logout, &QPushButton::clicked, this, [this] { Q_EMIT logoutRequested(); });
    connect(m_about, &QPushButton::clicked, this,
            [this] { ui::messageBox(this, aboutText(), "关于", ui::MbIconInformation); });
}

QString Launcher::aboutText() const
{
    const QString database = databaseText(m_login.alias);
    return QStringLiteral("天枢商业信息管理系统 · 库存管理（货位管理、以盘定销）\n"
                          "版本：%1\n数据库别名：%2%3\n用户：%4 %5")
        .arg(QStringLiteral(ZY_VERSION), m_login.alias,
             database.isEmpty() ? QString() : QStringLiteral("（%1）").arg(database),
             m_login.userCode, m_login.userName);
}

void Launcher::changePassword()
{
    PasswordDialog dialog(m_login, this);
    dialog.exec();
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
