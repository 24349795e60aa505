#pragma once

#include "zyplatform_global.h"

#include <QString>

// The per-user settings file of the suite's programs, the grid tools' own ($ZY_GRIDTOOL_SETTINGS,
// else $XDG_CONFIG_HOME/zy/gridtool-<user>.ini): one INI file per user, a group per user and
// key, names percent-encoded, so that the system, the grid tools and the print library share
// the user's group.
namespace os {

// The file of a user ("default" for an empty code).
ZYPLATFORM_EXPORT QString userSettingsPath(const QString &userCode);
// The prefix of a key's values in that file: "<user>/<key>/".
ZYPLATFORM_EXPORT QString userSettingsGroup(const QString &userCode, const QString &key);

// The user code of the login block of this process (empty without one).
ZYPLATFORM_EXPORT QString loginUserCode();

// Where the user's file dialogs start: the folder of the last file chosen in one (key
// "files/folder"), while it exists, else the documents folder (made when missing).
ZYPLATFORM_EXPORT QString fileDialogFolder(const QString &userCode);
// Keeps the folder of a file the user chose in a file dialog.
ZYPLATFORM_EXPORT void keepFileDialogFolder(const QString &userCode, const QString &file);

} // namespace os
