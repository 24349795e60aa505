/*
 * Keeps text values in an INI file, each at the path user/key/name with every part
 * percent-encoded. The constructor opens the file at once, creating its directory and replacing a
 * file that cannot be parsed. Reads go straight to QSettings, while each change is followed by
 * sync(), which sets or clears the error text.
 */
#include "SettingsStore.h"

#include "ModuleState.h"

#include "os/UserSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace gridtool {

namespace {

// Keys and names come from screens and users: encoded so that "/" or "\" cannot make groups.
QString encode(const QString &text)
{
    // "a/b" becomes "a%2Fb". The result is plain ASCII, so the Latin-1 conversion loses nothing.
    return QString::fromLatin1(text.toUtf8().toPercentEncoding("-_."));
}

QString decode(const QString &text)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toLatin1()));
}

} // namespace

SettingsStore::SettingsStore(const QString &user)
    : SettingsStore(defaultFilePath(user), user)
{ }

// An empty user becomes "default", so the user part of a path is never empty.
SettingsStore::SettingsStore(const QString &filePath, const QString &user)
    : m_path(filePath)
    , m_user(user.isEmpty() ? QStringLiteral("default") : user)
{
    open();
}

// Defined here because the header only forward-declares QSettings, and unique_ptr needs the
// complete type to delete it.
SettingsStore::~SettingsStore() = default;

std::unique_ptr<SettingsStore> SettingsStore::forLoginUser()
{
    return std::make_unique<SettingsStore>(loginUserCode());
}

QString SettingsStore::defaultFilePath(const QString &user)
{
    return os::userSettingsPath(user);
}

void SettingsStore::open()
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    m_settings = std::make_unique<QSettings>(m_path, QSettings::IniFormat);
    // Only a parse error replaces the file; an access error passes here.
    if (m_settings->status() != QSettings::FormatError)
        return;
    // Unreadable: keep it for whoever wants to look, start from the defaults.
    m_settings.reset();
    const QString aside = m_path + QStringLiteral(".damaged");
    // QFile::rename does not overwrite, so an earlier set-aside file must go first.
    QFile::remove(aside);
    // If moving fails the file is deleted, or the reopening below would read the same content
    // again.
    if (!QFile::rename(m_path, aside))
        QFile::remove(m_path);
    m_damaged = true;
    m_settings = std::make_unique<QSettings>(m_path, QSettings::IniFormat);
}

QString SettingsStore::group(const QString &key) const
{
    return encode(m_user) + u'/' + encode(key);
}

bool SettingsStore::sync()
{
    // setValue and remove may change only memory; this writes the file, so the status is read
    // afterwards.
    m_settings->sync();
    if (m_settings->status() == QSettings::NoError) {
        m_error.clear();
        return true;
    }
    m_error = QStringLiteral("设置文件 %1 无法写入。").arg(m_path);
    return false;
}

QString SettingsStore::text(const QString &key, const QString &name) const
{
    // A missing value and a stored empty one look alike here; contains() tells them apart.
    return m_settings->value(group(key) + u'/' + encode(name)).toString();
}

bool SettingsStore::contains(const QString &key, const QString &name) const
{
    return m_settings->contains(group(key) + u'/' + encode(name));
}

bool SettingsStore::setText(const QString &key, const QString &name, const QString &value)
{
    m_settings->setValue(group(key) + u'/' + encode(name), value);
    return sync();
}

bool SettingsStore::remove(const QString &key, const QString &name)
{
    m_settings->remove(group(key) + u'/' + encode(name));
    return sync();
}

QStringList SettingsStore::names(const QString &key, const QString &prefix) const
{
    // Must be paired with endGroup, or later paths would be resolved inside this group.
    m_settings->beginGroup(group(key));
    const QStringList keys = m_settings->childKeys();
    m_settings->endGroup();
    QStringList result;
    for (const QString &k : keys) {
        // Decoded before comparing, because the prefix is plain text: "A:x" is stored as "A%3Ax"
        // and prefix "A:" returns "x".
        const QString name = decode(k);
        if (name.startsWith(prefix))
            result << name.mid(prefix.size());
    }
    result.sort();
    return result;
}

} // namespace gridtool
