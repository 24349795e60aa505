#pragma once

#include "support/TestDatabase.h"

#include "os/LoginBlock.h"
#include "os/SharedBlock.h"

#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace gridtooltest {

// A login block in the test's shared-memory namespace, naming the user and the alias the
// library reads; removed again with the fixture.
class LoginBlock
{
public:
    LoginBlock(const QString &alias, const QString &user)
    {
        if (!m_block.open(QString::fromLatin1(os::loginblock::Name), os::loginblock::Size))
            ADD_FAILURE() << m_block.errorString().toStdString();
        else
            write(alias, user);
    }
    void write(const QString &alias, const QString &user)
    {
        std::fill(m_block.data(), m_block.data() + m_block.size(), 0);
        os::loginblock::writeText(m_block.data(), os::loginblock::DbAlias, alias);
        os::loginblock::writeText(m_block.data(), os::loginblock::UserCode, user);
    }

private:
    os::SharedBlock m_block;
};

// Settings in a file of the test's own (ZY_GRIDTOOL_SETTINGS).
class SettingsFile
{
public:
    SettingsFile()
        : m_path(m_dir.filePath(QStringLiteral("gridtool.ini")))
    {
        qputenv("ZY_GRIDTOOL_SETTINGS", m_path.toUtf8());
    }
    ~SettingsFile() { qunsetenv("ZY_GRIDTOOL_SETTINGS"); }
    QString path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// Runs action on the next modal dialog once it is shown (the entry points run dialogs with
// exec()); a dialog the action leaves open is rejected so that a failing test cannot hang.
inline void onNextDialog(std::function<void(QDialog *)> action)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        action(dialog);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the dialog stayed open: " << dialog->objectName().toStdString();
            dialog->reject();
        }
    });
    timer->start();
}

template<typename T> T *child(QWidget *parent, const char *name)
{
    T *w = parent->findChild<T *>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << "no child " << name;
    return w;
}

} // namespace gridtooltest
