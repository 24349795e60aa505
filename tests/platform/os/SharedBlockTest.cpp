/*
 * Checks a named shared memory block against the POSIX calls beneath it: who creates it, who may
 * open it, how large it is and who removes it. The fixture sets a namespace in the environment
 * before each test, and a block's system name is formed from that and the short name. The tests
 * then open blocks through the class and look at the same objects directly with shm_open, fstat
 * and shm_unlink. Some tests plant objects by hand or act as a second account in a forked child,
 * which needs root.
 */
#include "os/SharedBlock.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Each test gets names of its own, so that runs in parallel never meet.
class SharedBlockTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = qgetenv("ZY_SHM_NAMESPACE");
        // The process id keeps parallel runs apart. Tests within one process share the namespace,
        // so each has to leave its names free or use different ones.
        qputenv("ZY_SHM_NAMESPACE", QByteArray("zyt_os_") + QByteArray::number(getpid()) + "_");
    }
    void TearDown() override { qputenv("ZY_SHM_NAMESPACE", m_previous); }

    static bool exists(const QString &systemName)
    {
        // Without O_CREAT the probe cannot make the object it looks for. Any failure to open
        // counts as absent.
        const int fd = ::shm_open(QFile::encodeName(systemName).constData(), O_RDONLY, 0);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    }

    QByteArray m_previous;
};

// A block is met again by its name within one namespace (what a host and its plug-in share)
// and never from another namespace (a second host, a parallel test run).
TEST_F(SharedBlockTest, OneNamespaceMeetsItsBlockAnotherNever)
{
    os::SharedBlock first;
    ASSERT_TRUE(first.open("misVirual", 64)) << first.errorString().toStdString();
    EXPECT_TRUE(first.wasCreated());
    EXPECT_EQ(first.systemName(), os::SharedBlock::systemNameFor("misVirual"));
    // A mark other than zero, since a new block is zero-filled: reading it back shows the same
    // memory, and reading 0 shows another object.
    first.data()[0] = 0x5a;
    {
        os::SharedBlock same;
        ASSERT_TRUE(same.open("misVirual", 64)) << same.errorString().toStdString();
        EXPECT_FALSE(same.wasCreated());
        EXPECT_EQ(same.data()[0], 0x5a);
    }
    // The variable is read when a name is formed, so `first` keeps its block while later opens go
    // to the longer prefix.
    qputenv("ZY_SHM_NAMESPACE", qgetenv("ZY_SHM_NAMESPACE") + "other_");
    os::SharedBlock other;
    ASSERT_TRUE(other.open("misVirual", 64)) << other.errorString().toStdString();
    EXPECT_TRUE(other.wasCreated());
    EXPECT_EQ(other.data()[0], 0);
    EXPECT_NE(other.systemName(), first.systemName());
    EXPECT_TRUE(exists(other.systemName()));
}

TEST_F(SharedBlockTest, CreatesZeroFilledWithOwnerOnlyMode)
{
    const mode_t oldMask = ::umask(0); // a permissive umask must not widen the mode
    os::SharedBlock block;
    // The result is kept rather than asserted at once, so that the umask is restored before a
    // failing ASSERT can leave the test.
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
        // OpenExisting cannot create, so success here means that the creator's object was found.
        ASSERT_TRUE(reader.open("shared", 396, os::SharedBlock::Mode::OpenExisting));
        EXPECT_FALSE(reader.wasCreated());
        EXPECT_EQ(reader.data()[100], 'A');
        reader.data()[101] = 'B';
    } // the reader's close leaves the object
    EXPECT_EQ(creator.data()[101], 'B');
    // Copied before the close, so that the last check does not depend on what a closed block gives
    // as its name.
    const QString name = creator.systemName();
    EXPECT_TRUE(exists(name));

    // Closing the creator removes the name, while the reader's close above left it in place.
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
    // Made by hand with the right owner and mode, so that the size of 10 bytes is the only thing
    // wrong with it.
    const int fd = ::shm_open(sys.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 10), 0);
    ::close(fd);

    os::SharedBlock block;
    // mmap accepts a length beyond the end of an object, so the 396 bytes asked for have to be
    // compared with the object's real size.
    EXPECT_FALSE(block.open("small", 396));
    EXPECT_EQ(block.failure(), os::SharedBlock::Failure::Map);
    EXPECT_TRUE(exists(name)) << "someone else's object is left alone";
    ::shm_unlink(sys.constData());
}

} // namespace

namespace {

constexpr uid_t Nobody = 65534;

// Runs fn in a child process under the unprivileged uid; returns the child's exit code.
template<typename Fn>
int asNobody(Fn fn)
{
    // The child works on a copy of this process: what `fn` changes in ordinary variables is lost,
    // and only its exit code comes back. Shared memory objects it makes do remain.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The group goes first, since the right to change it is lost with the root uid. Setting
        // the real, effective and saved ids leaves no way back. _exit skips the destructors and
        // exit handlers, so the child does not remove blocks that belong to the parent.
        if (::setresgid(Nobody, Nobody, Nobody) != 0 || ::setresuid(Nobody, Nobody, Nobody) != 0)
            ::_exit(90);
        ::_exit(fn());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // 90 (ids not changed) and 91 (ended by a signal) lie outside the codes 0 to 3 that the
    // callers' functions return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 91;
}

// An object made beforehand by the hostile account, or by this one with a loose mode.
struct Planted
{
    // True plants the object from the child under the other uid, false from the test process
    // itself.
    bool otherOwner;
    mode_t mode;
    const char *why; // a part of the refusal's text
};

// Inherits the fixture for its namespace and adds the parameter.
class PlantedBlockTest : public SharedBlockTest, public testing::WithParamInterface<Planted>
{
};

TEST_P(PlantedBlockTest, IsRefusedNamingTheObjectAndNothingIsWritten)
{
    ASSERT_EQ(::geteuid(), 0u) << "needs root to act as a second account";
    const Planted p = GetParam();
    const QString name = os::SharedBlock::systemNameFor("planted");
    const QByteArray sysName = QFile::encodeName(name);
    ::shm_unlink(sysName.constData());
    auto plant = [&] {
        // O_EXCL makes sure the object is the planter's own. fchmod sets the exact mode because
        // shm_open applies the umask: under 022 a requested 0666 would become 0644. The size is
        // the expected 396, so it cannot be the ground for the refusal.
        const int fd = ::shm_open(sysName.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd < 0 || ::fchmod(fd, p.mode) != 0 || ::ftruncate(fd, 396) != 0)
            return 1;
        ::close(fd);
        return 0;
    };
    ASSERT_EQ(p.otherOwner ? asNobody(plant) : plant(), 0);

    // These two modes accept an object that exists already, so they have to look at its owner and
    // mode.
    for (auto mode : {os::SharedBlock::Mode::OpenOrCreate, os::SharedBlock::Mode::OpenExisting}) {
        os::SharedBlock block;
        EXPECT_FALSE(block.open("planted", 396, mode));
        EXPECT_EQ(block.failure(), os::SharedBlock::Failure::Unsafe);
        EXPECT_TRUE(block.errorString().contains(name)) << block.errorString().toStdString();
        EXPECT_TRUE(block.errorString().contains(QString::fromUtf8(p.why)))
            << block.errorString().toStdString();
    }
    os::SharedBlock exclusive;
    EXPECT_FALSE(exclusive.open("planted", 396, os::SharedBlock::Mode::CreateExclusive));
    // An exclusive open already fails because the name is taken, before owner or mode matter,
    // hence a different failure than above.
    EXPECT_EQ(exclusive.failure(), os::SharedBlock::Failure::OpenOrCreate);

    // Still all zero: nothing was written into the planted object.
    const int fd = ::shm_open(sysName.constData(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    char bytes[396] = {};
    // The full count also shows that the object was not shortened.
    EXPECT_EQ(::read(fd, bytes, sizeof bytes), 396);
    ::close(fd);
    EXPECT_EQ(std::count(bytes, bytes + 396, 0), 396);
    ::shm_unlink(sysName.constData());
}

// Owner and mode are each enough for a refusal: the other user's object is refused even at 0600,
// and the own one for read access alone (0644), for the group (0660) or for a lone write bit for
// others (0602).
INSTANTIATE_TEST_SUITE_P(
    Owners, PlantedBlockTest,
    testing::Values(Planted {true, 0666, "另一个用户"}, Planted {true, 0600, "另一个用户"},
                    Planted {false, 0644, "组或其他用户"}, Planted {false, 0660, "组或其他用户"},
                    Planted {false, 0602, "组或其他用户"}));

TEST_F(SharedBlockTest, AnotherAccountCanNeitherReadNorReplaceTheBlock)
{
    ASSERT_EQ(::geteuid(), 0u) << "needs root to act as a second account";
    os::SharedBlock block;
    ASSERT_TRUE(block.open("mine", 396, os::SharedBlock::Mode::CreateExclusive));
    std::memcpy(block.data(), "secret", 6);
    const QByteArray sysName = QFile::encodeName(block.systemName());
    // The child is told which name to try: the other account is given more than it could know.
    EXPECT_EQ(asNobody([&] {
                  // Each exit code names the step that went wrong: 1 the block could be opened, 2
                  // it was refused for a reason other than permission, 3 its name could be
                  // removed.
                  if (::shm_open(sysName.constData(), O_RDONLY, 0) >= 0)
                      return 1;
                  if (errno != EACCES)
                      return 2;
                  // Removing a name is a matter of the directory, not of the object's mode: the
                  // sticky bit on the shared memory directory keeps other accounts from it.
                  if (::shm_unlink(sysName.constData()) == 0)
                      return 3;
                  return 0;
              }),
              0);
    // The parent's mapping still holds its bytes after the attempts.
    EXPECT_EQ(std::memcmp(block.data(), "secret", 6), 0);
}

TEST_F(SharedBlockTest, CreateExclusiveMakesANewObjectOrFails)
{
    os::SharedBlock first;
    ASSERT_TRUE(first.open("excl", 396, os::SharedBlock::Mode::CreateExclusive));
    EXPECT_TRUE(first.wasCreated());
    struct stat st {};
    const int fd = ::shm_open(QFile::encodeName(first.systemName()).constData(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    ::fstat(fd, &st);
    ::close(fd);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    os::SharedBlock second;
    // Being the same account and process does not help: an exclusive open never takes over an
    // existing object.
    EXPECT_FALSE(second.open("excl", 396, os::SharedBlock::Mode::CreateExclusive));
    // Opening the own 0600 object is still fine.
    os::SharedBlock reader;
    // This also shows that the failed second open left the first one's object in place.
    EXPECT_TRUE(reader.open("excl", 396, os::SharedBlock::Mode::OpenExisting));
}

} // namespace
