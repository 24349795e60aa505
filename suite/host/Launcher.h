#pragma once

#include <QWidget>

class QPushButton;

namespace host {

// The host's main window: the application object it hands to the system, and, when no screen
// was asked for on the command line, the launcher of the two screens.
class Launcher : public QWidget
{
    Q_OBJECT
public:
    explicit Launcher(const QString &userText, QWidget *parent = nullptr);

    QPushButton *hwGlButton() const { return m_hwGl; }
    QPushButton *ypDxButton() const { return m_ypDx; }

Q_SIGNALS:
    // A screen's command-line name (boundary/Screens.h): "hwgl" or "ypdx".
    void screenRequested(const QString &screen);
    void closed(); // after the window was closed (queued)

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QPushButton *m_hwGl = nullptr;
    QPushButton *m_ypDx = nullptr;
};

} // namespace host
