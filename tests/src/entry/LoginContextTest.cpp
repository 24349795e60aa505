// The login context as the statically linked system maps it, with and without a host's block.
#include "entry/LoginContext.h"

#include "os/LoginBlock.h"
#include "os/SharedBlock.h"
#include "support/SystemFixture.h"

#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace lb = os::loginblock;

namespace {

// Opens the block read-only and without O_CREAT, so asking whether it exists can't bring it into
// being. It tells about the name alone: an unlinked block may live on in a mapping and still count
// as gone here.
bool blockExists()
{
    const QByteArray name = QFile::encodeName(os::SharedBlock::systemNameFor(lb::Name));
    const int fd = ::shm_open(name.constData(), O_RDONLY, 0);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

// Runs MapLoginContext and returns its error text ("" when it mapped).
std::string mapError()
{
    try {
        MapLoginContext();
        return {};
    } catch (const std::runtime_error &e) {
        return e.what();
    }
}

// Gives the tests a shared-memory namespace of their own, so they neither meet a real host's block
// nor one from another test process.
class LoginContextTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_namespace = qgetenv("ZY_SHM_NAMESPACE");
        // Process 4321, for example, works under "zyt_lc_4321_". This has to be set before the
        // unlink below, because the block's system name follows from the variable and a leftover
        // must be removed under the new name.
        qputenv("ZY_SHM_NAMESPACE", QByteArray("zyt_lc_") + QByteArray::number(getpid()) + "_");
        ::shm_unlink(QFile::encodeName(os::SharedBlock::systemNameFor(lb::Name)).constData());
    }
    void TearDown() override
    {
        // Runs even when an ASSERT ended the test early, so a mapping can't reach into the next
        // test.
        UnmapLoginContext();
        qputenv("ZY_SHM_NAMESPACE", m_namespace);
    }
    QByteArray m_namespace;
};

TEST_F(LoginContextTest, ReadsTheHostsBlockAtEveryUse)
{
    ZY_REQUIRE_ENGINE();
    zytest::LoginValues values;
    // The leading space must go and the zeros must stay: " 007" is read back as "007", so codes
    // are text and not numbers.
    values.userCode = " 007";
    values.userName = "欧阳明月";
    values.rightsUserCode = "9";
    values.hostFlag = 5;
    zytest::LoginSetup login(values);
    lb::writeText(login.block(), lb::DbPassword, "  secret  ");

    ASSERT_EQ(mapError(), "");
    EXPECT_TRUE(LoginContext::IsMapped());
    EXPECT_EQ(LoginContext::DbAlias(), login.systemAlias());
    EXPECT_EQ(LoginContext::DbPassword(), "secret");
    EXPECT_EQ(LoginContext::UserCode(), "007");
    EXPECT_EQ(LoginContext::UserName(), "欧阳明月");
    EXPECT_EQ(LoginContext::RightsUserCode(), "9");
    // The test sets no decimals itself; 2, 4 and 2 are what the login helper supplies.
    EXPECT_EQ(LoginContext::QtyDecimals(), 2);
    EXPECT_EQ(LoginContext::JPriceDecimals(), 4);
    EXPECT_EQ(LoginContext::PfPriceDecimals(), 2);
    EXPECT_EQ(LoginContext::HostFlag(), 5) << "the host's flag is left as it was";

    // The host changes the block: the next read sees it.
    login.setDecimals(3, 5, 1);
    lb::writeText(login.block(), lb::UserCode, "0100");
    EXPECT_EQ(LoginContext::QtyDecimals(), 3);
    EXPECT_EQ(LoginContext::JPriceDecimals(), 5);
    EXPECT_EQ(LoginContext::PfPriceDecimals(), 1);
    EXPECT_EQ(LoginContext::UserCode(), "0100");

    UnmapLoginContext();
    EXPECT_FALSE(LoginContext::IsMapped());
    // With nothing mapped the getter answers with empty text instead of reading the old memory.
    EXPECT_EQ(LoginContext::UserCode(), "");
    EXPECT_TRUE(blockExists()) << "the host's block outlives the system";
}

// The counterpart of the host case: a block that the mapping had to create also goes away with the
// unmapping.
TEST_F(LoginContextTest, WithoutAHostBlockCreatesAnEmptyOneAndRemovesItAgain)
{
    // A leftover block would be opened as a host's and kept at the end, which would defeat the
    // whole test.
    ASSERT_FALSE(blockExists());
    ASSERT_EQ(mapError(), "");
    EXPECT_TRUE(blockExists());
    EXPECT_EQ(LoginContext::DbAlias(), "");
    EXPECT_EQ(LoginContext::DbPassword(), "");
    EXPECT_EQ(LoginContext::UserName(), "");
    EXPECT_EQ(LoginContext::QtyDecimals(), 0);
    EXPECT_EQ(LoginContext::HostFlag(), 0);

    os::SharedBlock view;
    // OpenExisting keeps this second view from creating the block whose contents it is meant to
    // check.
    ASSERT_TRUE(view.open(lb::Name, lb::Size, os::SharedBlock::Mode::OpenExisting));
    for (int i = 0; i < lb::Size; ++i)
        ASSERT_EQ(view.data()[i], 0) << "byte " << i;
    // The test's own view is closed first, so the check below shows the effect of the unmapping
    // alone.
    view.close();

    UnmapLoginContext();
    EXPECT_FALSE(blockExists());
}

TEST_F(LoginContextTest, MappingTwiceKeepsTheFirstMapping)
{
    ASSERT_EQ(mapError(), "");
    ASSERT_EQ(mapError(), "");
    EXPECT_TRUE(LoginContext::IsMapped());
    UnmapLoginContext();
    UnmapLoginContext(); // never fails
    EXPECT_FALSE(blockExists());
}

TEST_F(LoginContextTest, BlockThatCannotBeOpenedOrCreated)
{
    // POSIX shared-memory names hold no further "/": neither open nor create can succeed.
    qputenv("ZY_SHM_NAMESPACE", "no/such/folder/");
    EXPECT_EQ(mapError(), "Error creating or open memory mapped file");
    EXPECT_FALSE(LoginContext::IsMapped());
}

TEST_F(LoginContextTest, BlockThatCannotBeMapped)
{
    // Someone else's object, too small for the record: mapping it would fault.
    const QByteArray name = QFile::encodeName(os::SharedBlock::systemNameFor(lb::Name));
    // O_EXCL proves the object is new. No size is ever set, so it has zero bytes: opening succeeds
    // and the failure falls in the mapping step, which has its own error text.
    const int fd = ::shm_open(name.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(mapError(), "Error Mapping the memory file");
    EXPECT_FALSE(LoginContext::IsMapped());
    ::shm_unlink(name.constData());
}

} // namespace
