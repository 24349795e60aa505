#pragma once

#include <memory>

class QProgressDialog;

namespace reportview {

// Print jobs of more pages than this ask first ("将打印 N 页，继续吗？") and show their progress
// with a cancel button.
constexpr int kAskAbovePages = 200;

// Asks before a job of more than kAskAbovePages pages; true when it may go on.
bool confirmPages(int pages);

// While one lives, the painters report each page they paint through step(): a job of more than
// kAskAbovePages pages shows a progress dialog ("正在打印第 N 页，共 M 页") whose 取消 stops it.
// Without one (a file saved by rvSave*), painting is not interrupted.
class PageProgress
{
public:
    PageProgress();
    ~PageProgress();
    PageProgress(const PageProgress &) = delete;
    PageProgress &operator=(const PageProgress &) = delete;

    // Page `done` (from 1) of `total` is about to be painted; false once the user cancelled.
    static bool step(int done, int total);
    bool cancelled() const { return m_cancelled; }

private:
    std::unique_ptr<QProgressDialog> m_dialog;
    bool m_cancelled = false;
    PageProgress *m_previous = nullptr;
};

} // namespace reportview
