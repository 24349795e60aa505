#include "os/SharedBlock.h"

#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each test gets names of its own, so that runs in parallel never meet.
class SharedBlockTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = qgetenv("ZY_SHM_NAMESPACE");
        qputenv("ZY_SHM_NAMESPACE", QByteArray("zyt_os_") + QByteArray::number(getpid()) + "_");
    }
    void TearDown() override { qputenv("ZY_SHM_NAMESPACE", m_previous); }

    static bool exists(const QString &systemName)
    {
        const int fd = ::shm_open(QFile::encodeName(systemName).constData(), O_RDONLY, 0);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    }

    QByteArray m_previous;
};

TEST_F(SharedBlockTest, NameCarriesTheNamespace)
{
    EXPECT_EQ(os::SharedBlock::systemNameFor("misVirual"),
              QString("/zyt_os_%1_misVirual.%2").arg(getpid()).arg(getuid()));
}

TEST_F(SharedBlockTest, CreatesZeroFilledWithOwnerOnlyMode)
{
    const mode_t oldMask = ::umask(0); // a permissive umask must not widen the mode
    os::SharedBlock block;
    const bool ok = block.open("created", 396);
    ::umask(oldMask);
    ASSERT_TRUE(ok) << block.errorString().toStdString();
    EXPECT_TRUE(block.wasCreated());
    EXPECT_EQ(block.size(), 396u);
    EXPECT_EQ(block.failure(), os::SharedBlock::Failure::None);

    const int fd = ::shm_open(QFile::encodeName(block.systemName()).constData(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    struct stat st
    {
    };
    ASSERT_EQ(::fstat(fd, &st), 0);
    ::close(fd);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 396);
    for (std::size_t i = 0; i < block.size(); ++i)
        ASSERT_EQ(block.data()[i], 0) << "byte " << i;
}

TEST_F(SharedBlockTest, SecondOpenSharesTheBytesAndOnlyTheCreatorRemovesIt)
{
    os::SharedBlock creator;
    ASSERT_TRUE(creator.open("shared", 396));
    creator.data()[100] = 'A';

    {
        os::SharedBlock reader;
        ASSERT_TRUE(reader.open("shared", 396, os::SharedBlock::Mode::OpenExisting));
        EXPECT_FALSE(reader.wasCreated());
        EXPECT_EQ(reader.data()[100], 'A');
        reader.data()[101] = 'B';
    } // the reader's close leaves the object
    EXPECT_EQ(creator.data()[101], 'B');
    const QString name = creator.systemName();
    EXPECT_TRUE(exists(name));

    creator.close();
    EXPECT_FALSE(creator.isOpen());
    EXPECT_FALSE(exists(name));
}

TEST_F(SharedBlockTest, OpenExistingFailsWhenThereIsNone)
{
    os::SharedBlock block;
    EXPECT_FALSE(block.open("absent", 396, os::SharedBlock::Mode::OpenExisting));
    EXPECT_FALSE(block.isOpen());
    EXPECT_EQ(block.failure(), os::SharedBlock::Failure::OpenOrCreate);
    EXPECT_TRUE(block.errorString().contains("absent")) << block.errorString().toStdString();
    EXPECT_FALSE(exists(block.systemName()));
}

TEST_F(SharedBlockTest, TooSmallObjectIsAMappingFailureNotACrash)
{
    const QString name = os::SharedBlock::systemNameFor("small");
    const QByteArray sys = QFile::encodeName(name);
    const int fd = ::shm_open(sys.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 10), 0);
    ::close(fd);

    os::SharedBlock block;
    EXPECT_FALSE(block.open("small", 396));
    EXPECT_EQ(block.failure(), os::SharedBlock::Failure::Map);
    EXPECT_TRUE(exists(name)) << "someone else's object is left alone";
    ::shm_unlink(sys.constData());
}

} // namespace
