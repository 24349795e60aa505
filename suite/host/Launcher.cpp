/*
 * Shows the logged-in user, a button per screen and the user's own commands. The constructor
 * builds the screen buttons from suite::Screens, and a click only emits screenRequested() with the
 * screen's name; opening it, like logging out, is left to whoever is connected. Changing the
 * password and the about text are handled here, from the copy of the login data taken at
 * construction. An accepted close emits closed() from the event loop, after the close event has
 * been handled.
 */
#include "host/Launcher.h"

#include "host/PasswordDialog.h"

#include "boundary/Screens.h"
#include "db/AliasRegistry.h"
#include "db/Backend.h"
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
    // An alias that cannot be looked up or described gives an empty text, so the about box still
    // opens, without that part.
    try {
        const db::AliasConfig c = db::AliasRegistry::lookup(alias);
        return db::Backend::of(c.engine).describe(c);
    } catch (const db::Error &) {
        return {};
    }
}

} // namespace

Launcher::Launcher(const LoginData &login, QWidget *parent)
    : QWidget(parent)
    , m_login(login)
    , m_password(new QPushButton("修改口令", this))
    , m_logout(new QPushButton("注销", this))
    , m_about(new QPushButton("关于", this))
{
    setObjectName("frmLauncher");
    setWindowTitle(Title);
    m_password->setObjectName("btnPassword");
    m_logout->setObjectName("btnLogout");
    m_about->setObjectName("btnAbout");
    // The three-argument arg() replaces its markers in one pass, so a %1 inside a user name is
    // shown as typed.
    auto *user = new QLabel(
        QString("用户：%1 %2    数据库：%3").arg(login.userCode, login.userName, login.alias),
        this);
    user->setObjectName("lblUser");
    auto *screens = new QHBoxLayout;
    // A button per screen of the suite's table, which opens it by its command-line name.
    for (const suite::ScreenInfo &screen : suite::Screens) {
        auto *b = new QPushButton(this);
        // Only the icon and the accessor's pointer depend on the kind. A kind without a case here
        // would still get a working button, but no icon and no accessor.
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
        screens->addWidget(b);
        // Copied into a string of its own, because the lambda outlives this loop.
        const QString name = QString::fromLatin1(screen.commandName);
        connect(b, &QPushButton::clicked, this, [this, name] { Q_EMIT screenRequested(name); });
    }
    auto *own = new QHBoxLayout;
    own->addWidget(m_password);
    own->addWidget(m_logout);
    own->addStretch();
    own->addWidget(m_about);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(user);
    layout->addLayout(screens);
    layout->addLayout(own);
    connect(m_password, &QPushButton::clicked, this, &Launcher::changePassword);
    connect(m_logout, &QPushButton::clicked, this, [this] { Q_EMIT logoutRequested(); });
    connect(m_about, &QPushButton::clicked, this,
            [this] { ui::messageBox(this, aboutText(), "关于", ui::MbIconInformation); });
}

QString Launcher::aboutText() const
{
    const QString database = databaseText(m_login.alias);
    // %3 is either empty or the description in brackets: alias main naming shop.db reads
    // main（shop.db）, and without a description just main.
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
    // The base class runs first, since isAccepted() below has to reflect its decision; a refused
    // close emits nothing.
    QWidget::closeEvent(event);
    // Told once the window is really hidden: during the event it still counts as shown.
    if (event->isAccepted())
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT closed(); }, Qt::QueuedConnection);
}

} // namespace host
