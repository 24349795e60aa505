/*
 * Compares os::computerName() and os::workingDirectory() with what the POSIX calls report. The
 * directory test changes the working directory of the whole test process, so it has to go back
 * before later tests run.
 */
#include "os/System.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <unistd.h>

namespace {

TEST(System, ComputerNameIsTheHostName)
{
    char name[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(::gethostname(name, sizeof name), 0);
    EXPECT_FALSE(os::computerName().isEmpty());
    EXPECT_EQ(os::computerName(), QString::fromLocal8Bit(name));
}

TEST(System, WorkingDirectoryIsWholeBeyond255Bytes)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The canonical form is compared later, because the system reports a working directory with
    // its symbolic links resolved.
    QString deep = QDir(root.path()).canonicalPath();
    const QString part(60, QChar('d'));
    // A turn adds a slash and 60 letters, so the loop ends between 401 and 461 bytes while no
    // added name is longer than 60.
    while (deep.toLocal8Bit().size() <= 400)
        deep += "/" + part;
    ASSERT_TRUE(QDir().mkpath(deep));

    const QString before = os::workingDirectory();
    ASSERT_EQ(::chdir(QFile::encodeName(deep).constData()), 0);
    const QString seen = os::workingDirectory();
    // Going back comes before the checks, and it takes the process out of the tree that root's
    // destructor removes.
    ASSERT_EQ(::chdir(QFile::encodeName(before).constData()), 0);

    EXPECT_GT(seen.toLocal8Bit().size(), 400);
    EXPECT_EQ(seen, deep);
    EXPECT_EQ(os::workingDirectory(), before);
}

} // namespace
