/*
 * Loads a small test module through os::Library and checks what the library reports against two
 * outside witnesses: the log file the module's attach and detach calls leave behind, and the
 * dynamic loader's own view of what is still resident. Environment variables tell the module where
 * to log and how its attach should end, so they have to be set before the load and stay set until
 * the unload. The later tests cover the search order for a bare file name and the lookup of the
 * folder an address belongs to.
 */
#include "os/Library.h"
#include "os/System.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

const QString ModuleName = "libzytestmodule.so";

QString builtModule()
{
    return QString(ZY_BUILD_LIB_DIR) + "/testmodule/" + ModuleName;
}

// Whether the dynamic loader still holds the object at that path.
bool stillLoaded(const QString &path)
{
    // With RTLD_NOLOAD dlopen loads nothing and gives a handle only if the object is already
    // resident. Such a handle counts as a further reference, so it is closed again; otherwise the
    // check itself would keep the module loaded.
    void *h = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (h)
        ::dlclose(h);
    return h != nullptr;
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv
{
public:
    // The old state is read in the initializers, before the body overwrites the variable. qgetenv
    // gives an empty array for an unset variable too, hence the separate flag.
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name)
        , m_wasSet(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // The pointer is kept without a copy, so the name must outlive the guard; the string literals
    // passed here do.
    const char *m_name;
    bool m_wasSet;
    QByteArray m_old;
};

class LibraryTest : public testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so the tests can count on a built
    // module and a writable folder.
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo::exists(builtModule())) << builtModule().toStdString();
        ASSERT_TRUE(m_dir.isValid());
        m_log = m_dir.filePath("calls.log");
    }

    // Before the module has written anything there is no file, and the result is a null string,
    // which compares equal to "".
    QString calls() const
    {
        QFile f(m_log);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // A copy of the module in a folder of its own, to tell the search places apart.
    QString copyInto(const QString &folder) const
    {
        const QString dir = m_dir.filePath(folder);
        QDir().mkpath(dir);
        const QString path = dir + "/" + ModuleName;
        QFile::copy(builtModule(), path);
        return path;
    }

    QTemporaryDir m_dir;
    QString m_log;
};

TEST_F(LibraryTest, LoadAttachesAndUnloadDetaches)
{
    // Locals are destroyed in reverse order, so guards declared ahead of the library are still in
    // force when its destructor runs.
    ScopedEnv log("ZY_TESTMODULE_LOG", m_log.toLocal8Bit());
    ScopedEnv mode("ZY_TESTMODULE_MODE", "ok");
    os::Library lib;
    ASSERT_TRUE(lib.load(builtModule())) << lib.errorString().toStdString();
    EXPECT_TRUE(lib.isLoaded());
    EXPECT_EQ(QFileInfo(lib.path()).canonicalFilePath(),
              QFileInfo(builtModule()).canonicalFilePath());
    auto attached = reinterpret_cast<int (*)()>(lib.symbol("testModuleAttached"));
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(attached(), 1);
    EXPECT_EQ(lib.symbol("noSuchSymbol"), nullptr);
    EXPECT_EQ(calls(), "attach\n");

    lib.unload();
    EXPECT_FALSE(lib.isLoaded());
    EXPECT_EQ(calls(), "attach\ndetach\n");
    // The handle being dropped is not enough: the loader itself must have let go of the object,
    // which fails if a reference is left over.
    EXPECT_FALSE(stillLoaded(builtModule()));
    EXPECT_EQ(lib.symbol("testModuleAttached"), nullptr);
}

TEST_F(LibraryTest, DestructorUnloads)
{
    ScopedEnv log("ZY_TESTMODULE_LOG", m_log.toLocal8Bit());
    {
        // The inner scope ends the library's life while the log variable is still set, so the
        // detach made by the destructor reaches the file.
        os::Library lib;
        ASSERT_TRUE(lib.load(builtModule()));
    }
    EXPECT_EQ(calls(), "attach\ndetach\n");
    EXPECT_FALSE(stillLoaded(builtModule()));
}

struct FailureCase
{
    const char *mode;
    const char *text;
};

class AttachFailureTest : public LibraryTest, public testing::WithParamInterface<FailureCase>
{
};

TEST_P(AttachFailureTest, FailsWithTheModulesTextAndLeavesNothingLoaded)
{
    ScopedEnv log("ZY_TESTMODULE_LOG", m_log.toLocal8Bit());
    ScopedEnv mode("ZY_TESTMODULE_MODE", GetParam().mode);
    os::Library lib;
    EXPECT_FALSE(lib.load(builtModule()));
    EXPECT_FALSE(lib.isLoaded());
    const QString error = lib.errorString();
    EXPECT_TRUE(error.contains(QString::fromUtf8(GetParam().text))) << error.toStdString();
    EXPECT_TRUE(error.contains(ModuleName)) << error.toStdString();
    // Attach ran and failed, so there is nothing to detach, yet the object must still be released.
    EXPECT_EQ(calls(), "attach\n") << "a failed attach is not followed by a detach";
    EXPECT_FALSE(stillLoaded(builtModule()));
    lib.unload(); // harmless
    EXPECT_EQ(calls(), "attach\n");
}

// The mode doubles as the test's name suffix, so it may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Modes, AttachFailureTest,
                         testing::Values(FailureCase {"fail", "模块无法启动: test module refused"},
                                         FailureCase {"throw", "attach threw: 模块"}),
                         [](const auto &info) { return std::string(info.param.mode); });

TEST_F(LibraryTest, MissingFileFailsNamingIt)
{
    os::Library lib;
    EXPECT_FALSE(lib.load(m_dir.filePath("libnothere.so")));
    EXPECT_TRUE(lib.errorString().contains("libnothere.so")) << lib.errorString().toStdString();
    // Now a bare name is searched for: the module's folder and the library path both point to an
    // existing folder without the file.
    ScopedEnv path("ZY_LIBRARY_PATH", m_dir.path().toLocal8Bit());
    EXPECT_FALSE(lib.load("libnothere.so", m_dir.path()));
    EXPECT_TRUE(lib.errorString().contains("libnothere.so")) << lib.errorString().toStdString();
    EXPECT_FALSE(lib.isLoaded());
}

TEST_F(LibraryTest, BareNameSearchesBesideTheModuleThenTheLibraryPath)
{
    const QString beside = copyInto("beside");
    const QString first = copyInto("path1");
    const QString second = copyInto("path2");
    const QString empty = m_dir.filePath("empty");
    QDir().mkpath(empty);
    // The list reads empty, nothing, path1, path2. Neither a folder without the module nor the
    // blank entry between the two colons may end the search.
    ScopedEnv path(
        "ZY_LIBRARY_PATH",
        (empty + "::" + QFileInfo(first).path() + ":" + QFileInfo(second).path()).toLocal8Bit());

    os::Library lib;
    // All three copies can be found here, and the one beside the module must win over those in the
    // path.
    ASSERT_TRUE(lib.load(ModuleName, QFileInfo(beside).path())) << lib.errorString().toStdString();
    EXPECT_EQ(QFileInfo(lib.path()).canonicalFilePath(), QFileInfo(beside).canonicalFilePath());
    lib.unload();

    // The folder given holds no copy, so the search moves on to the path and takes path1, the
    // earlier of the two that have one.
    ASSERT_TRUE(lib.load(ModuleName, empty)) << lib.errorString().toStdString();
    EXPECT_EQ(QFileInfo(lib.path()).canonicalFilePath(), QFileInfo(first).canonicalFilePath());
    lib.unload();

    // Without a folder the path alone decides, with the same result.
    ASSERT_TRUE(lib.load(ModuleName)) << lib.errorString().toStdString();
    EXPECT_EQ(QFileInfo(lib.path()).canonicalFilePath(), QFileInfo(first).canonicalFilePath());
}

TEST_F(LibraryTest, BareNameNotFoundAnywhereFails)
{
    ScopedEnv path("ZY_LIBRARY_PATH", m_dir.path().toLocal8Bit());
    os::Library lib;
    EXPECT_FALSE(lib.load(ModuleName, m_dir.path()));
    EXPECT_TRUE(lib.errorString().contains(ModuleName)) << lib.errorString().toStdString();
}

TEST(LibraryDirectory, OfAnAddressIsItsObjectsFolder)
{
    EXPECT_EQ(QDir(os::Library::directoryOf(reinterpret_cast<const void *>(&os::computerName)))
                  .canonicalPath(),
              QDir(ZY_BUILD_LIB_DIR).canonicalPath());
    // Static, so that its address lies in the program's own image; a local would be on the stack,
    // which belongs to no loaded object.
    static int inProgram = 0;
    EXPECT_EQ(QDir(os::Library::directoryOf(&inProgram)).canonicalPath(),
              QDir(ZY_BUILD_BIN_DIR).canonicalPath());
    EXPECT_EQ(os::Library::directoryOf(nullptr), "");
}

} // namespace
