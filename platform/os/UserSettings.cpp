/*
 * Finds the settings file and group of a user and keeps the folder of the last file dialog there.
 * The user code goes through userOrDefault() and encode() for both the file name and the group, so
 * reader and writer meet at the same key.
 */
#include "os/UserSettings.h"

#include "os/LoginBlock.h"
#include "os/SharedBlock.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace os {

namespace {

QString encode(const QString &text)
{
    // A "/" in a code becomes "%2F", so "A/B" gives "A%2FB" and adds neither a folder to the path
    // nor a level to the group.
    return QString::fromLatin1(text.toUtf8().toPercentEncoding("-_."));
}

QString userOrDefault(const QString &userCode)
{
    return userCode.isEmpty() ? QStringLiteral("default") : userCode;
}

QString folderKey(const QString &userCode)
{
    return userSettingsGroup(userCode, QStringLiteral("files")) + QStringLiteral("folder");
}

} // namespace

QString userSettingsPath(const QString &userCode)
{
    const QString chosen = qEnvironmentVariable("ZY_GRIDTOOL_SETTINGS");
    if (!chosen.isEmpty())
        return chosen;
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + QStringLiteral("/zy/gridtool-") + encode(userOrDefault(userCode))
        + QStringLiteral(".ini");
}

QString userSettingsGroup(const QString &userCode, const QString &key)
{
    return encode(userOrDefault(userCode)) + u'/' + encode(key) + u'/';
}

QString loginUserCode()
{
    SharedBlock block;
    // OpenExisting keeps a mere question from creating the block.
    if (!block.open(QString::fromLatin1(loginblock::Name), loginblock::Size,
                    SharedBlock::Mode::OpenExisting))
        return {};
    return loginblock::readText(block.data(), loginblock::UserCode).trimmed();
}

QString fileDialogFolder(const QString &userCode)
{
    const QString kept = QSettings(userSettingsPath(userCode), QSettings::IniFormat)
                             .value(folderKey(userCode))
                             .toString();
    // The folder may have been removed or renamed since it was kept.
    if (!kept.isEmpty() && QFileInfo(kept).isDir())
        return kept;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(documents);
    return documents;
}

void keepFileDialogFolder(const QString &userCode, const QString &file)
{
    const QString path = userSettingsPath(userCode);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The temporary QSettings writes the value out when it is destroyed at the end of this
    // statement.
    QSettings(path, QSettings::IniFormat)
        .setValue(folderKey(userCode), QFileInfo(file).absolutePath());
}

} // namespace os
