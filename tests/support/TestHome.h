#pragma once

#include <QString>

namespace zytest {

// Gives this test process a home of its own before anything reads one: HOME, the XDG
// configuration, data, cache, state and runtime homes and the working directory (where the
// error log goes) all lie in a fresh temporary folder, removed when the process ends. Child
// processes (zyhost, zydb) inherit them. Returns the folder.
QString isolateProcessHome();

} // namespace zytest
