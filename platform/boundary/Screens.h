#pragma once

// The system's top-level screens as the suite reaches them, in one table: the system's entry
// (src/entry/Exports.cpp) exports a show function per row, the host opens a screen by its
// command-line name (zyhost --screen) through that function, and the launcher offers a button
// per row. A new screen is a row here, its exported function and its factory; a switch over
// ScreenKind (built with -Werror=switch) names every other place that must decide for it.

#include <QString>
#include <QStringList>

namespace suite {

enum class ScreenKind { HwGl, YpDx };

struct ScreenInfo
{
    ScreenKind kind;
    // The screen's name in code: its class TfrmHwGl, the launcher's button btnHwGl.
    const char *name;
    // The exported C function: QWidget *entry(QWidget *application, void (*closeProc)()).
    const char *entry;
    // zyhost --screen NAME, and what the launcher asks the host to open.
    const char *commandName;
    // The screen's name for users (UTF-8): the launcher's button.
    const char *caption;
    // The suite function whose rights the screen reads ("": none of its own).
    const char *funCode;
};

inline constexpr ScreenInfo Screens[] = {
    {ScreenKind::HwGl, "HwGl", "ShowHwGl", "hwgl", "货位管理", "Kc0106"},
    {ScreenKind::YpDx, "YpDx", "ShowYpDx", "ypdx", "以盘定销", ""},
};

// The screen of a command-line name; nullptr when there is none.
inline const ScreenInfo *screenNamed(const QString &commandName)
{
    for (const ScreenInfo &screen : Screens) {
        if (commandName == QLatin1String(screen.commandName))
            return &screen;
    }
    return nullptr;
}

// The command-line names joined for a message ("hwgl 或 ypdx").
inline QString screenCommandNames(const QString &separator)
{
    QStringList names;
    for (const ScreenInfo &screen : Screens)
        names << QString::fromLatin1(screen.commandName);
    return names.join(separator);
}

} // namespace suite
