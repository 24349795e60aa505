#pragma once

#include "ModuleState.h"

#include "ui/Guard.h"
#include "ui/MessageBox.h"

#include <QString>

#include <functional>

class QPrinter;

namespace reportview {

// Runs an entry point's body; no exception leaves it: a failure is shown in the application's
// standard error box.
template<typename Body> void guarded(Body body)
{
    try {
        body();
    } catch (const std::exception &e) {
        ui::showErrorBox(currentApplication(), ui::errorMessage(e));
    } catch (...) {
        ui::showErrorBox(currentApplication(), QStringLiteral("打印时发生未知错误"));
    }
}

// Prints to the default printer (printOn sets the printer up and paints); without one, or when
// ZY_PRINT_TO_PDF names a file, writes a PDF through savePdf instead, to that file or to
// zy-print-<time>.pdf in the documents folder, and says where. Failures are said in a message box, unless cancelled()
// says the user stopped the job (then a PDF begun is removed).
void printOrSavePdf(const std::function<bool(QPrinter &)> &printOn,
                    const std::function<bool(const QString &, QString *)> &savePdf,
                    const std::function<bool()> &cancelled = {});

} // namespace reportview
