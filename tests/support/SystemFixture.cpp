/*
 * Prepares what the system under test expects at start: a test database, a second alias for it and
 * a shared memory block with the login values. The fixture then attaches the module through
 * ModuleEntry, which must come after the block is filled, and detaches it before the block and
 * database are released. The remaining helpers find actions and tree nodes by name or code, and
 * count close calls in one process-wide counter.
 */
#include "support/SystemFixture.h"

#include "entry/Application.h"
#include "entry/Exports.h"

#include "db/Error.h"
#include "os/Library.h"
#include "os/LoginBlock.h"
#include "ui/TreeView.h"

#include <QAction>
#include <QFile>

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace zytest {

namespace lb = os::loginblock;

LoginSetup::LoginSetup(const LoginValues &values)
{
    // The process id in the prefix keeps test processes running at the same time from sharing one
    // block. A value already set is kept.
    if (qEnvironmentVariableIsEmpty("ZY_SHM_NAMESPACE"))
        qputenv("ZY_SHM_NAMESPACE", QByteArray("zyt_") + QByteArray::number(getpid()) + "_");
    m_database = std::make_unique<TestDatabase>();

    // The same database under a second name, for the system's own connection.
    m_systemAlias = m_database->alias() + "_kc";
    QFile ini(m_database->aliasesFile());
    if (!ini.open(QIODevice::ReadWrite))
        throw db::Error("cannot extend " + ini.fileName());
    QByteArray text = ini.readAll();
    const QByteArray header = "[" + m_database->alias().toUtf8() + "]";
    QByteArray second = text;
    // The whole text is copied with only the section header renamed, so for an alias t1 the
    // appended copy has [t1_kc] and the same settings.
    second.replace(header, "[" + m_systemAlias.toUtf8() + "]");
    ini.seek(ini.size());
    ini.write("\n" + second);
    ini.close();

    // A block left behind by a crashed run would not be ours to remove.
    ::shm_unlink(QFile::encodeName(os::SharedBlock::systemNameFor(lb::Name)).constData());
    if (!m_block.open(lb::Name, lb::Size))
        throw db::Error("login block: " + m_block.errorString());
    write(values);
}

LoginSetup::~LoginSetup() = default;

void LoginSetup::write(const LoginValues &values)
{
    unsigned char *b = m_block.data();
    // Zeroing first means that a second write leaves nothing of longer earlier texts behind.
    std::memset(b, 0, lb::Size);
    lb::writeText(b, lb::DbPassword,
                  values.dbPassword.isEmpty() ? m_database->password() : values.dbPassword);
    lb::writeText(b, lb::DbAlias, m_systemAlias);
    lb::writeText(b, lb::UserCode, values.userCode);
    lb::writeText(b, lb::UserName, values.userName);
    // An empty rights code falls back to the user code, as an empty password does to the
    // database's own.
    lb::writeText(b, lb::RightsUserCode,
                  values.rightsUserCode.isEmpty() ? values.userCode : values.rightsUserCode);
    lb::writeInt(b, lb::HostFlag, values.hostFlag);
    setDecimals(values.qtyDecimals, values.jPriceDecimals, values.pfPriceDecimals);
}

void LoginSetup::connectSystemAsLoginUser()
{
    QFile ini(m_database->aliasesFile());
    if (!ini.open(QIODevice::ReadOnly))
        throw db::Error("cannot read " + ini.fileName());
    const QList<QByteArray> lines = ini.readAll().split('\n');
    ini.close();
    const QByteArray header = "[" + m_systemAlias.toUtf8() + "]";
    QByteArray text;
    bool inSystem = false;
    for (const QByteArray &line : lines) {
        if (line.startsWith('['))
            inSystem = line == header;
        // Only the system alias loses its fixed user and password file, and gains login=user right
        // below its header. The test's own alias keeps its account.
        if (inSystem && (line.startsWith("user=") || line.startsWith("password_file=")))
            continue;
        text += line + '\n';
        if (line == header)
            text += "login=user\n";
    }
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate) || ini.write(text) != text.size())
        throw db::Error("cannot rewrite " + ini.fileName());
}

void LoginSetup::setDecimals(int qty, int jPrice, int pfPrice)
{
    lb::writeInt(m_block.data(), lb::QtyDecimals, qty);
    lb::writeInt(m_block.data(), lb::JPriceDecimals, jPrice);
    lb::writeInt(m_block.data(), lb::PfPriceDecimals, pfPrice);
}

void SystemFixture::SetUp()
{
    ZY_REQUIRE_ENGINE();
    // The counter outlives each test, so it is reset before the module can call back.
    closeCalls() = 0;
    m_login = std::make_unique<LoginSetup>(loginValues());
    ASSERT_EQ(ModuleEntry(os::ProcessAttach), 1) << ModuleEntryError();
    // Reached only when attaching succeeded, so TearDown never detaches a module that was not
    // attached.
    m_attached = true;
}

void SystemFixture::TearDown()
{
    if (m_attached)
        ModuleEntry(os::ProcessDetach);
    m_attached = false;
    m_login.reset();
}

QWidget *SystemFixture::application() const
{
    return CurrentApplication();
}

int &closeCalls()
{
    static int calls = 0;
    return calls;
}

void countClose()
{
    ++closeCalls();
}

QAction *SystemFixture::action(QWidget *screen, const char *name)
{
    return screen->findChild<QAction *>(QString::fromLatin1(name));
}

bool SystemFixture::enabled(QWidget *screen, const char *name)
{
    QAction *a = action(screen, name);
    return a && a->isEnabled();
}

void SystemFixture::trigger(QWidget *screen, const char *name)
{
    // The action must exist; use enabled() where it may be missing, as that answers false.
    action(screen, name)->trigger();
}

ui::TreeNode *SystemFixture::node(ui::TreeView *tree, const QString &code)
{
    for (ui::TreeNode *n : tree->allNodes()) {
        const QString text = ui::TreeView::nodeText(n);
        // The dash keeps longer codes out: 01 finds "01" and "01-Name" but not "010-Name".
        if (text == code || text.startsWith(code + "-"))
            return n;
    }
    return nullptr;
}

} // namespace zytest
