/*
 * Supplies the texts and counts by which a plan is shown and logged, and the handling of control
 * characters in codes. Counts are worked out from the rows at each call, so they follow later
 * changes to a row's action.
 */
#include "transfer/ImportPlan.h"

#include <QFileInfo>

namespace transfer {

QString ActionText(RowAction action)
{
    switch (action) {
    case RowAction::Added:
        return QStringLiteral("新增");
    case RowAction::Updated:
        return QStringLiteral("更新");
    case RowAction::Unchanged:
        return QStringLiteral("不变");
    case RowAction::Refused:
        // Leaves the switch for the return below, which also serves a value outside the
        // enumeration.
        break;
    }
    return QStringLiteral("拒绝");
}

int ImportPlan::count(RowAction action) const
{
    int n = 0;
    for (const PlanRow &row : rows)
        n += row.action == action ? 1 : 0;
    return n;
}

QString ImportPlan::summary() const
{
    return QStringLiteral("新增 %1 行，更新 %2 行，不变 %3 行，拒绝 %4 行")
        .arg(count(RowAction::Added))
        .arg(count(RowAction::Updated))
        .arg(count(RowAction::Unchanged))
        .arg(count(RowAction::Refused));
}

QString ControlCharacterReason(const QStringList &titles, const QStringList &codes)
{
    for (int i = 0; i < codes.size(); ++i) {
        for (const QChar c : codes.at(i)) {
            // Covers U+0000 to U+001F and U+007F to U+009F except TAB; a line feed is reported as
            // U+000A.
            if (c.category() == QChar::Other_Control && c != u'\t')
                return QStringLiteral("%1含有控制字符（U+%2）")
                    .arg(titles.value(i),
                         QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'));
        }
    }
    return {};
}

QStringList ShownCodes(const QStringList &codes)
{
    QStringList shown = codes;
    for (QString &code : shown) {
        for (QChar &c : code) {
            // Replaced one for one, so the code keeps its length.
            if (c.category() == QChar::Other_Control && c != u'\t')
                c = QChar::ReplacementCharacter;
        }
    }
    return shown;
}

QString ImportLogText(const QString &what, const QString &fileName, const ImportPlan &plan)
{
    // The three texts go in with one arg call, so a "%2" inside a file name is not taken for a
    // placeholder. The folder is dropped from the name.
    return QStringLiteral("%1：文件 %2，%3")
        .arg(what, QFileInfo(fileName).fileName(), plan.summary());
}

} // namespace transfer
