#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QSettings;

namespace gridtool {

// The library's stored settings of one user: query definitions, stored queries, sorts and column
// layouts, each under the key the calling screen gives. A QSettings INI file, by default
// $XDG_CONFIG_HOME/zy/gridtool-<user>.ini; ZY_GRIDTOOL_SETTINGS names another file. Inside the
// file everything sits under the user's group, so one file may hold several users. A file that
// QSettings cannot read is set aside as <file>.damaged and the defaults are used.
class SettingsStore
{
public:
    explicit SettingsStore(const QString &user);
    SettingsStore(const QString &filePath, const QString &user);
    ~SettingsStore();
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    // For the user of the login block.
    static std::unique_ptr<SettingsStore> forLoginUser();
    static QString defaultFilePath(const QString &user);

    QString filePath() const { return m_path; }
    QString user() const { return m_user; }
    bool wasDamaged() const { return m_damaged; } // set aside while opening
    QString errorString() const { return m_error; } // last failure to write, or empty

    // One value under (key, name); empty when there is none.
    QString text(const QString &key, const QString &name) const;
    bool contains(const QString &key, const QString &name) const;
    bool setText(const QString &key, const QString &name, const QString &value);
    bool remove(const QString &key, const QString &name);
    // The names under key that begin with prefix, without the prefix.
    QStringList names(const QString &key, const QString &prefix) const;

private:
    void open();
    QString group(const QString &key) const;
    bool sync();

    QString m_path;
    QString m_user;
    bool m_damaged = false;
    QString m_error;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace gridtool
