// A tiny module for the loader's tests. Its entry does what ZY_TESTMODULE_MODE says ("ok", the
// default; "fail": returns 0 with an error text; "throw": throws) and appends each call to the
// file named by ZY_TESTMODULE_LOG.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#define TESTMODULE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void record(const char *what)
{
    const char *log = std::getenv("ZY_TESTMODULE_LOG");
    if (!log || !*log)
        return;
    if (std::FILE *f = std::fopen(log, "a")) {
        std::fprintf(f, "%s\n", what);
        std::fclose(f);
    }
}

bool isMode(const char *mode)
{
    const char *m = std::getenv("ZY_TESTMODULE_MODE");
    return m && std::strcmp(m, mode) == 0;
}

int attached = 0;

} // namespace

TESTMODULE_EXPORT int ModuleEntry(int reason)
{
    if (reason == 1) {
        record("attach");
        if (isMode("fail"))
            return 0;
        if (isMode("throw"))
            throw std::runtime_error("attach threw: 模块");
        attached = 1;
    } else if (reason == 0) {
        record("detach");
        attached = 0;
    } else {
        record("thread");
    }
    return 1;
}

TESTMODULE_EXPORT const char *ModuleEntryError()
{
    return "模块无法启动: test module refused";
}

TESTMODULE_EXPORT int testModuleAttached()
{
    return attached;
}
