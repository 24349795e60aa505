#pragma once

#include "os/Library.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace host {

// Holds the loaded system and the screens it made. The application object handed to the
// system is the host's main window; the screens it returns are shown maximised here. The host
// quits once the last screen has closed while the main window is not shown. The system is
// unloaded only after every screen is gone.
class Host : public QObject
{
    Q_OBJECT
public:
    Host();
    ~Host() override; // shutdown()

    bool loadSystem(QString *error);
    void setApplicationObject(QWidget *application) { m_application = application; }
    // "hwgl" or "ypdx": asks the system for the screen and shows it maximised.
    QWidget *openScreen(const QString &kind, QString *error);
    int liveScreens();

    // Closes what screens are left, hands the system its own application object back and
    // unloads it.
    void shutdown();

    // Called when the main window was closed, and (queued) after every screen's notification:
    // quits when no screen is left and the main window is not shown.
    void checkQuit();

Q_SIGNALS:
    void quitRequested();

private:
    static void screenClosed(); // the notification procedure handed to the system

    os::Library m_system;
    QPointer<QWidget> m_application;
    QList<QPointer<QWidget>> m_screens;
    static Host *s_instance;
};

} // namespace host
