// A scripted stand-in for the suite's grid-tools library. Answers come from the file named by
// ZY_FAKE_GRIDTOOL_SCRIPT ("gtAskCondition=1|PluCode='x'|商品编码 等于 x"; "gtFindRow=THROW"
// raises an error); loads, calls with their arguments, and unloads are appended to the file
// named by ZY_FAKE_GRIDTOOL_LOG. Built with FAKE_MISSING_ENTRIES it offers none of the gt*
// entry points, only the module entry and SetOldApplication.
#include "fakegridtool/FakeScript.h"

#include "db/DataSet.h"
#include "ui/DataGrid.h"

#include <QWidget>

#include <string>

namespace {

const char kScript[] = "ZY_FAKE_GRIDTOOL_SCRIPT";
const char kLog[] = "ZY_FAKE_GRIDTOOL_LOG";

// A returned text stays valid until the next call or the unload.
std::string &returned()
{
    // One buffer serves all entries that return text, so a call to gtFindRow also overwrites what
    // gtAskCondition returned.
    static std::string text;
    return text;
}

// Marked maybe_unused because the FAKE_MISSING_ENTRIES build leaves out its callers.
[[maybe_unused]] void logCall(const char *entry, const QStringList &arguments)
{
    fake::log(kLog, QStringList {QString::fromLatin1(entry)} + arguments);
}

// The scripted text of an entry that returns one ("" when none is scripted).
[[maybe_unused]] const char *respond(const char *entry)
{
    // The script is read anew on each call, so a test can change the answers while the module
    // stays loaded.
    const std::optional<QString> answer = fake::answer(kScript, entry);
    // Throws before the buffer is touched, so a text returned earlier survives a scripted failure.
    fake::throwIfScripted(answer);
    returned() = answer ? answer->toStdString() : std::string();
    return returned().c_str();
}

// Gives, for example, "grid1 rows=3 widths=80,120". A missing or closed data set shows as rows=-1,
// which keeps it apart from an open, empty one with rows=0.
[[maybe_unused]] QString gridText(const ui::DataGrid *grid)
{
    if (!grid)
        return QStringLiteral("<null>");
    QStringList widths;
    for (int i = 0; i < grid->columnCount(); ++i)
        widths << QString::number(grid->column(i).width);
    const db::DataSet *set = grid->dataSet();
    return QStringLiteral("%1 rows=%2 widths=%3")
        .arg(grid->objectName())
        .arg(set && set->isOpen() ? set->recordCount() : -1)
        .arg(widths.join(QLatin1Char(',')));
}

} // namespace

extern "C" {

// Reports success whatever the reason; reasons other than 1 and 0 leave no log line.
Q_DECL_EXPORT int ModuleEntry(int reason)
{
    if (reason == 1)
        fake::log(kLog, {QStringLiteral("load")});
    else if (reason == 0)
        fake::log(kLog, {QStringLiteral("unload")});
    return 1;
}

Q_DECL_EXPORT const char *ModuleEntryError()
{
    return "";
}

Q_DECL_EXPORT void SetOldApplication()
{
    fake::log(kLog, {QStringLiteral("SetOldApplication")});
}

#ifndef FAKE_MISSING_ENTRIES

// The call is logged before the answer is looked up, so an entry scripted to throw still leaves
// its line. The other gt* entries keep this order.
Q_DECL_EXPORT const char *gtAskCondition(QWidget *application, const char *key)
{
    logCall("gtAskCondition", {fake::objectText(application), fake::text(key)});
    return respond("gtAskCondition");
}

Q_DECL_EXPORT const char *gtFindRow(QWidget *application, ui::DataGrid *grid)
{
    logCall("gtFindRow", {fake::objectText(application), gridText(grid)});
    return respond("gtFindRow");
}

Q_DECL_EXPORT const char *gtNarrowRows(QWidget *application, ui::DataGrid *grid)
{
    logCall("gtNarrowRows", {fake::objectText(application), gridText(grid)});
    return respond("gtNarrowRows");
}

Q_DECL_EXPORT const char *gtOrderDialog(QWidget *application, ui::DataGrid *grid)
{
    logCall("gtOrderDialog", {fake::objectText(application), gridText(grid)});
    return respond("gtOrderDialog");
}

// The answer goes out through the caller's string. Without a script line that string keeps its
// value, while a bare "gtStoredOrder=" empties it.
Q_DECL_EXPORT void gtStoredOrder(QString *order, const char *key)
{
    logCall("gtStoredOrder", {fake::text(key)});
    const std::optional<QString> answer = fake::answer(kScript, "gtStoredOrder");
    fake::throwIfScripted(answer);
    if (answer && order)
        *order = *answer;
}

// The answer "hide=<field>" hides that column, as the real chooser would on the user's word.
Q_DECL_EXPORT void gtFieldChooser(QWidget *application, ui::DataGrid *grid, const char *key)
{
    // Logged before any column is hidden, so the line describes the grid as it was passed in.
    logCall("gtFieldChooser", {fake::objectText(application), gridText(grid), fake::text(key)});
    const std::optional<QString> answer = fake::answer(kScript, "gtFieldChooser");
    fake::throwIfScripted(answer);
    if (grid && answer && answer->startsWith(QLatin1String("hide="))) {
        // Skips the five characters of "hide=", so "hide=PluCode" looks up PluCode. A field the
        // grid does not have gives a negative index and changes nothing.
        const int index = grid->columnOfField(answer->mid(5));
        if (index >= 0) {
            // This is a copy; the hidden flag reaches the grid through setColumn.
            ui::GridColumn column = grid->column(index);
            column.visible = false;
            grid->setColumn(index, column);
        }
    }
}

// Writes no layout: the script can only make this entry throw, and other answers are ignored.
Q_DECL_EXPORT void gtStoreDesignLayout(ui::DataGrid *grid, const char *key)
{
    logCall("gtStoreDesignLayout", {gridText(grid), fake::text(key)});
    fake::throwIfScripted(fake::answer(kScript, "gtStoreDesignLayout"));
}

Q_DECL_EXPORT void gtStoreLayout(ui::DataGrid *grid, const char *key)
{
    logCall("gtStoreLayout", {gridText(grid), fake::text(key)});
    fake::throwIfScripted(fake::answer(kScript, "gtStoreLayout"));
}

// Leaves the grid as it is, so a test sees the call in the log but no changed widths.
Q_DECL_EXPORT void gtRestoreLayout(ui::DataGrid *grid, const char *key)
{
    logCall("gtRestoreLayout", {gridText(grid), fake::text(key)});
    fake::throwIfScripted(fake::answer(kScript, "gtRestoreLayout"));
}

// The flag is logged as the plain number received, not reduced to yes or no, so a test can check
// the exact value.
Q_DECL_EXPORT const char *gtPickOneRow(QWidget *application, const char *tableText,
                                       const char *fields, const char *titles, int multi)
{
    logCall("gtPickOneRow",
            {fake::objectText(application), fake::text(tableText), fake::text(fields),
             fake::text(titles), QString::number(multi)});
    return respond("gtPickOneRow");
}

// Logs the same fields as gtPickOneRow with fieldCount added at the end, seven in all including
// the entry name.
Q_DECL_EXPORT const char *gtPickRows(QWidget *application, const char *tableText,
                                     const char *fields, const char *titles, int multi,
                                     int fieldCount)
{
    logCall("gtPickRows",
            {fake::objectText(application), fake::text(tableText), fake::text(fields),
             fake::text(titles), QString::number(multi), QString::number(fieldCount)});
    return respond("gtPickRows");
}

#endif // FAKE_MISSING_ENTRIES
}
