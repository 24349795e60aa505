/*
 * Builds the settings file path and the group prefix for a user, passing codes and keys through
 * the same encoding.
 */
#include "framework/UserSettings.h"

#include <QStandardPaths>

namespace {

// Escapes separators, so a code cannot add a folder or group level: "a/b" becomes "a%2Fb".
QString encode(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding("-_."));
}

QString userOrDefault(const QString &userCode)
{
    return userCode.isEmpty() ? QStringLiteral("default") : userCode;
}

} // namespace

QString UserSettingsPath(const QString &userCode)
{
    // This variable names the whole file, so all users then share it, apart only by group.
    const QString chosen = qEnvironmentVariable("ZY_GRIDTOOL_SETTINGS");
    if (!chosen.isEmpty())
        return chosen;
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + QStringLiteral("/zy/gridtool-") + encode(userOrDefault(userCode))
        + QStringLiteral(".ini");
}

QString UserSettingsGroup(const QString &userCode, const QString &key)
{
    return encode(userOrDefault(userCode)) + u'/' + encode(key) + u'/';
}
