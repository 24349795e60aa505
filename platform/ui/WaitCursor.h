#pragma once

#include "zyplatform_global.h"

namespace ui {

// The wait cursor for the length of a scope: the constructor sets it as the application's
// override cursor, the destructor (or an earlier restore()) takes exactly that one away again,
// so that a path that leaves early can neither keep it nor take away someone else's.
class ZYPLATFORM_EXPORT WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

    // Takes the cursor away before the scope ends (before a message box, say); only once.
    void restore();

private:
    bool m_set = false;
};

} // namespace ui
