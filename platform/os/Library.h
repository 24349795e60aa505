#pragma once

#include "zyplatform_global.h"

#include <QString>

namespace os {

// The reason codes a module's entry receives, as the Windows loader passes them.
enum EntryReason { ProcessDetach = 0, ProcessAttach = 1, ThreadAttach = 2, ThreadDetach = 3 };

// A module's entry, exported with C linkage as "ModuleEntry". It returns nonzero on success;
// on failure (or when it throws) it leaves its error text for ModuleEntryError().
using ModuleEntryFn = int (*)(int reason);
using ModuleErrorFn = const char *(*)(); // "ModuleEntryError": UTF-8 text of the last failure

// Run-time loading of a shared library, standing in for the Windows loader: load() is
// dlopen(RTLD_NOW | RTLD_LOCAL) followed by the module's entry with ProcessAttach; an entry that
// fails makes load() fail with the module's error text and the library is closed again.
// unload() calls the entry with ProcessDetach, then dlclose. Failures are state plus an error
// text, never a crash.
class ZYPLATFORM_EXPORT Library
{
public:
    Library() = default;
    ~Library(); // unloads
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    // A bare file name is looked for in the directory of the module that loads it (the caller
    // passes it as `besideModule`), then in ZY_LIBRARY_PATH (colon-separated), then by the
    // system's own search. A path with a "/" is taken as it is.
    bool load(const QString &fileName, const QString &besideModule = {});
    void unload();
    bool isLoaded() const { return m_handle != nullptr; }
    void *symbol(const char *name) const;
    QString errorString() const { return m_error; }
    QString path() const { return m_path; }

    // The directory of the shared object that contains the given address (dladdr).
    static QString directoryOf(const void *address);

private:
    void *m_handle = nullptr;
    QString m_path;
    QString m_error;
};

} // namespace os
