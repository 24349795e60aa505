#pragma once

#include "zyplatform_global.h"

#include <QString>

namespace db {

// Condition and order texts composed in the grid-tools dialogs are put into a statement as
// " and (<text>)" or " order by <text>". Such a text must stay inside that place: a text that
// holds a top-level UNION (INTERSECT, EXCEPT), a ")" that closes the wrapper or a "(" left
// open, a comment, a dollar quote or an unterminated quoted text is refused before it runs.
// Quoted texts ('...' with '' and, after E, backslash escapes) and quoted names ("...") are
// skipped, so values holding any of these characters still pass.
// Returns an empty string when the text is acceptable, else what is wrong with it.
ZYPLATFORM_EXPORT QString conditionTextProblem(const QString &text);

// Throws db::Error naming `what` (e.g. "查询条件") and the problem.
ZYPLATFORM_EXPORT void checkConditionText(const QString &text, const QString &what);

} // namespace db
