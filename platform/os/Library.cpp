/*
 * Loads a shared library at run time and runs its optional entry function around its lifetime.
 * load() resolves the name, opens the library and calls the entry to attach; the handle is stored
 * only when that succeeds. unload() therefore detaches only modules that attached, and both the
 * destructor and a new load() go through it. Addresses from symbol() are valid only until then.
 */
#include "os/Library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <exception>
#include <link.h>
#include <unistd.h>

namespace os {

namespace {

QString lastDlError()
{
    // dlerror() clears the message as it returns it, so it can be fetched only once per failure.
    const char *text = ::dlerror();
    return text ? QString::fromLocal8Bit(text) : QString();
}

// Where a bare name is found: beside the loading module, then ZY_LIBRARY_PATH; empty when
// neither has it, so that the system's own search decides.
QString locate(const QString &fileName, const QString &besideModule)
{
    if (fileName.contains('/'))
        return fileName;
    QStringList dirs;
    if (!besideModule.isEmpty())
        dirs << besideModule;
    // Empty parts are skipped, so an unset variable or a doubled colon adds no directory.
    dirs << qEnvironmentVariable("ZY_LIBRARY_PATH").split(':', Qt::SkipEmptyParts);
    for (const QString &dir : std::as_const(dirs)) {
        const QString candidate = QDir(dir).filePath(fileName);
        // The first file that exists wins; if it then fails to load, the later directories are not
        // tried.
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

} // namespace

Library::~Library()
{
    unload();
}

bool Library::load(const QString &fileName, const QString &besideModule)
{
    // Whatever was loaded before goes first, so after a failed load() the object is empty and does
    // not hold the old library.
    unload();
    m_error.clear();
    const QString found = locate(fileName, besideModule);
    const QString target = found.isEmpty() ? fileName : found;

    ::dlerror();
    // RTLD_NOW makes unresolved functions fail here, not at their first call; RTLD_LOCAL keeps the
    // module's symbols out of the lookup for libraries loaded later.
    void *handle = ::dlopen(QFile::encodeName(target).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const QString why = lastDlError();
        m_error = why.contains(fileName) ? why : QString("%1: %2").arg(fileName, why);
        return false;
    }

    auto entry = reinterpret_cast<ModuleEntryFn>(::dlsym(handle, "ModuleEntry"));
    // A library without the entry counts as loaded with no further step.
    if (entry) {
        QString failure;
        bool ok = false;
        try {
            ok = entry(ProcessAttach) != 0;
        } catch (const std::exception &e) {
            // Copied at once: the exception and its text may belong to the module, which is closed
            // below.
            failure = QString::fromUtf8(e.what());
        } catch (...) {
            failure = QStringLiteral("未知错误");
        }
        if (!ok) {
            if (failure.isEmpty()) {
                auto errorText
                    = reinterpret_cast<ModuleErrorFn>(::dlsym(handle, "ModuleEntryError"));
                // This text also lives in the module, so it is turned into a QString before
                // dlclose().
                const char *text = errorText ? errorText() : nullptr;
                failure = text && *text ? QString::fromUtf8(text)
                                        : QStringLiteral("模块初始化失败");
            }
            // A module that failed its attach is not detached: it cleaned up after itself.
            ::dlclose(handle);
            m_error = QString("%1: %2").arg(fileName, failure);
            return false;
        }
    }

    m_handle = handle;
    char origin[PATH_MAX] = {};
    // The loader tells the directory it really used, so a bare name found by the system search
    // still gets a full path; without an answer the requested name is kept.
    m_path = ::dlinfo(handle, RTLD_DI_ORIGIN, origin) == 0
        ? QDir(QFile::decodeName(origin)).filePath(QFileInfo(target).fileName())
        : target;
    return true;
}

void Library::unload()
{
    if (!m_handle)
        return;
    if (auto entry = reinterpret_cast<ModuleEntryFn>(::dlsym(m_handle, "ModuleEntry"))) {
        try {
            entry(ProcessDetach);
        } catch (...) {
            // Detach cannot fail the unload; the module is going away either way.
        }
    }
    ::dlclose(m_handle);
    // Cleared so that a second unload() does nothing.
    m_handle = nullptr;
    m_path.clear();
}

void *Library::symbol(const char *name) const
{
    return m_handle ? ::dlsym(m_handle, name) : nullptr;
}

QString Library::directoryOf(const void *address)
{
    Dl_info info {};
    link_map *map = nullptr;
    if (::dladdr1(address, &info, reinterpret_cast<void **>(&map), RTLD_DL_LINKMAP) == 0)
        return {};
    // The result can be passed to load() as besideModule.
    QString file = info.dli_fname ? QFile::decodeName(info.dli_fname) : QString();
    // The main program's link map has an empty name: ask the kernel for its path.
    if ((map && (!map->l_name || !*map->l_name)) || file.isEmpty() || !file.contains('/'))
        file = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QFileInfo(file).absolutePath();
}

} // namespace os
