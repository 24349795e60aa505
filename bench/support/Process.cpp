/*
 * Isolates the home, then sets the platform and engine variables only where unset or empty, so a
 * caller's choices stand.
 */
#include "support/Process.h"

#include "support/TestHome.h"

#include <QByteArray>
#include <QtGlobal>

namespace zybench {

void prepareProcess()
{
    zytest::isolateProcessHome();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("ZY_TEST_ENGINE"))
        qputenv("ZY_TEST_ENGINE", "sqlite");
}

} // namespace zybench
