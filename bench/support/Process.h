#pragma once

namespace zybench {

// Readies a benchmark process before its QApplication: a home, XDG homes and working folder of
// its own (the screens store layouts and settings under the user's configuration), the
// off-screen platform and SQLite unless the environment names others.
void prepareProcess();

} // namespace zybench
