#pragma once

#include <QString>

// The per-user settings file the system keeps beside the grid tools' own ($ZY_GRIDTOOL_SETTINGS,
// else $XDG_CONFIG_HOME/zy/gridtool-<user>.ini): one INI file per user, a group per user and
// key, encoded as the grid tools encode them, so that both share the user's group.

// The file of a user ("default" for an empty code).
QString UserSettingsPath(const QString &userCode);
// The prefix of a key's values in that file: "<user>/<key>/".
QString UserSettingsGroup(const QString &userCode, const QString &key);
