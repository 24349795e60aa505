// The one test main: a home and working folder of the process's own, an off-screen
// QApplication (unless a platform is chosen), the icon theme reachable, then GoogleTest.
#include "support/TestHome.h"

#include <QApplication>
#include <QIcon>
#include <QStandardPaths>

#include <gmock/gmock.h>

int main(int argc, char **argv)
{
    zytest::isolateProcessHome();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // ctest names the namespace after the program, and a program may run from several checkouts
    // on one machine at once: the process id makes the shared-memory names this run's own.
    qputenv("ZY_SHM_NAMESPACE", qgetenv("ZY_SHM_NAMESPACE")
                                    + QByteArray::number(QCoreApplication::applicationPid()) + "_");
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        paths << dir + "/icons";
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName("Tango");
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
