#pragma once

#include <QString>

#include <array>

// One module of the suite.
struct TSuiteModule
{
    const char *Code; // two letters, as the module passes it as SysType
    const char *DisplayName; // shown to users
    const char *Executable; // the module's program
    const char *MainForm; // class of the module's main screen
};
inline constexpr int SuiteModuleCount = 23;
// The fixed table of the suite's modules; constant for the library's whole life.
const std::array<TSuiteModule, SuiteModuleCount> &SuiteModuleTable();
// The display name of the module whose code equals code, ASCII letters in either case; empty
// when no module has that code.
QString ModuleDisplayName(const QString &code);
