/*
 * Asks before long print jobs and shows their progress with a way to cancel. The painters hold no
 * progress object: step() is static, finds the innermost living PageProgress through g_current and
 * creates its dialog when a long job first reports a page.
 */
#include "PageProgress.h"

#include "ModuleState.h"

#include "ui/MessageBox.h"
#include "ui/Placement.h"

#include <QProgressDialog>

namespace reportview {

namespace {
PageProgress *g_current = nullptr;
}

bool confirmPages(int pages)
{
    if (pages <= kAskAbovePages)
        return true;
    return ui::messageBox(currentApplication(), QStringLiteral("将打印 %1 页，继续吗？").arg(pages),
                          messageTitle(), ui::MbYesNo | ui::MbIconQuestion)
        == ui::IdYes;
}

PageProgress::PageProgress()
    : m_previous(g_current)
{
    // Instances nest like a stack, so they must be destroyed in reverse order of creation.
    g_current = this;
}

PageProgress::~PageProgress()
{
    g_current = m_previous;
}

bool PageProgress::step(int done, int total)
{
    // A job of 200 pages runs without a dialog; 201 pages bring one up.
    PageProgress *self = g_current;
    if (!self || total <= kAskAbovePages)
        return true;
    if (self->m_cancelled)
        return false;
    if (!self->m_dialog) {
        auto dialog = std::make_unique<QProgressDialog>(currentApplication());
        dialog->setObjectName(QStringLiteral("prgPrint"));
        dialog->setWindowTitle(messageTitle());
        dialog->setCancelButtonText(QStringLiteral("取消"));
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->setMinimumDuration(0);
        dialog->setAutoClose(false);
        dialog->setAutoReset(false);
        ui::centreOnScreen(dialog.get());
        self->m_dialog = std::move(dialog);
    }
    QProgressDialog &dialog = *self->m_dialog;
    dialog.setMaximum(total);
    dialog.setLabelText(QStringLiteral("正在打印第 %1 页，共 %2 页…").arg(done).arg(total));
    // Page 1 of 300 sets the value 0, since that page is not painted yet.
    dialog.setValue(done - 1); // a modal dialog lets the cancel button be pressed here
    if (dialog.wasCanceled()) {
        // Remembered here, so later calls return false without touching the closed dialog.
        self->m_cancelled = true;
        dialog.close();
        return false;
    }
    if (done == total)
        dialog.close();
    return true;
}

} // namespace reportview
