#include "framework/GridTools.h"

#include "common/MsgBox.h"
#include "common/TextUtils.h"
#include "entry/Application.h"

#include "db/DataSet.h"
#include "os/Library.h"
#include "boundary/SuiteEntries.h"
#include "ui/DataGrid.h"

#include <optional>
#include <stdexcept>

namespace {

// Any object of this module: its address tells where the module lies.
const char kModuleAnchor = 0;

// The text is built on first use and handed out by reference, so the setter below changes what the
// next BridgeCall loads.
QString &fileName()
{
    static QString name = QString::fromLatin1(suite::GridToolLibrary);
    return name;
}

// The payload of a result text: what follows the status field.
QString payload(const QString &text)
{
    return SplitField(text, QLatin1Char('|'), QLatin1Char('R'));
}

QString firstField(const QString &text)
{
    return SplitField(text, QLatin1Char('|'), QLatin1Char('L'));
}

// Calls an entry point that returns a text and copies the text before the library goes.
template<typename Fn, typename... Args>
bool callForText(const char *entryName, QString &text, Args... args)
{
    // The application is always handed back here, because the entry points called this way receive
    // CurrentApplication(). A null result becomes an empty text, which callers can tell from the
    // one-character cancel answer.
    return BridgeCall(entryName, true, [&](void *entry) {
        const char *result = reinterpret_cast<Fn>(entry)(args...);
        text = result ? QString::fromUtf8(result) : QString();
    });
}

QString pick(const char *entryName, const QString &tableText, const QString &fields,
             const QString &titles, int multi, std::optional<int> fieldCount)
{
    // The byte arrays are named locals because the library gets bare pointers into them, which
    // must stay valid until the call returns.
    const QByteArray table = tableText.toUtf8();
    const QByteArray fieldList = fields.toUtf8();
    const QByteArray titleList = titles.toUtf8();
    QString text;
    bool ok = false;
    // The two entry points have different signatures: only the second takes a field count. The
    // absence of fieldCount therefore decides which type the address is cast to, and entryName
    // must match that choice.
    if (!fieldCount) {
        ok = callForText<suite::PickOneRowFn>(entryName, text, CurrentApplication(),
                                              table.constData(), fieldList.constData(),
                                              titleList.constData(), multi);
    } else {
        ok = callForText<suite::PickRowsFn>(entryName, text, CurrentApplication(),
                                            table.constData(), fieldList.constData(),
                                            titleList.constData(), multi, *fieldCount);
    }
    // A failed call, an empty answer and a one-character cancel all end as an empty text, so
    // callers cannot tell them apart.
    if (!ok || text.size() <= 1)
        return {};
    return payload(text);
}

// No application is passed, so none has to be handed back. The result of BridgeCall is dropped:
// callers learn of a failure only through the message it may show.
void layoutCall(const char *entryName, ui::DataGrid *grid, const QString &key)
{
    const QByteArray k = key.toUtf8();
    BridgeCall(entryName, false,
               [&](void *entry) { reinterpret_cast<suite::LayoutFn>(entry)(grid, k.constData()); });
}

} // namespace

QString SetGridToolFileName(const QString &name)
{
    QString previous = fileName();
    fileName() = name;
    return previous;
}

QString GridToolFileName()
{
    return fileName();
}

// No library code or pointer into the library may be used after this returns, since each path that
// loaded the library also unloads it. Whatever the caller needs must be copied inside `call`.
bool BridgeCall(const char *entryName, bool handsApplication,
                const std::function<void(void *entry)> &call)
{
    os::Library library;
    if (!library.load(fileName(), os::Library::directoryOf(&kModuleAnchor))) {
        MsgError(QStringLiteral("DLL文件打开失败，请查找！"));
        return false;
    }
    void *entry = library.symbol(entryName);
    if (!entry) {
        MsgError(QStringLiteral("函数连接错误！"));
        library.unload();
        return false;
    }
    bool raised = false;
    try {
        call(entry);
    } catch (...) {
        raised = true; // the error object may belong to the library: drop it before unloading
    }
    // The unload waits until the handler above has ended, as the exception object lives until
    // then. After an error SetOldApplication is not called.
    if (raised) {
        library.unload();
        return false;
    }
    // The entry is optional: a library without SetOldApplication is simply unloaded and the call
    // still counts as successful.
    if (handsApplication) {
        if (auto restore
            = reinterpret_cast<suite::SetOldApplicationFn>(library.symbol("SetOldApplication"))) {
            try {
                restore();
            } catch (...) {
                // The library goes away next; its application object goes with it.
            }
        }
    }
    library.unload();
    return true;
}

// There are three outcomes: nothing when the bridge failed, an unconfirmed answer for an empty
// text (with a message) or a single character (silently), and a confirmed answer for longer texts.
std::optional<QueryAnswer> ShowQueryDialog(const QString &key)
{
    const QByteArray k = key.toUtf8();
    QString text;
    if (!callForText<suite::AskConditionFn>("gtAskCondition", text, CurrentApplication(),
                                            k.constData()))
        return std::nullopt;
    QueryAnswer answer;
    if (text.isEmpty()) {
        MsgError(QStringLiteral("查询执行失败！"));
    } else if (text.size() > 1) {
        answer.confirmed = true;
        const QString rest = payload(text);
        // Only the first bar splits, so further bars stay in the description. For example
        // "1|QTY>5|large" gives the condition "QTY>5" and the description "large"; without a
        // second bar the whole rest is the condition.
        const qsizetype bar = rest.indexOf(QLatin1Char('|'));
        answer.condition = bar < 0 ? rest : rest.left(bar);
        answer.description = bar < 0 ? QString() : rest.mid(bar + 1);
    }
    return answer;
}

bool LocateRecord(ui::DataGrid *grid)
{
    QString text;
    if (!callForText<suite::FindRowFn>("gtFindRow", text, CurrentApplication(), grid))
        return false;
    if (text.size() <= 1)
        return false;
    // The rest shrinks by one field at a time, so the order of these steps matters.
    // "1|NAME|abc|1|0" yields the field NAME, the value abc, the case flag 1 and the partial flag
    // 0.
    QString rest = payload(text);
    const QString field = firstField(rest);
    rest = payload(rest);
    const QString value = firstField(rest);
    rest = payload(rest);
    const QString caseFlag = firstField(rest);
    const QString partialFlag = payload(rest);

    // Both options start switched on and are cleared by the flags. Only "1" makes the search
    // case-sensitive, and anything but "1" demands a whole match, so flags 1 and 0 leave neither
    // option set.
    int options = db::LocateCaseInsensitive | db::LocatePartialKey;
    if (caseFlag == QLatin1String("1"))
        options &= ~db::LocateCaseInsensitive;
    if (partialFlag != QLatin1String("1"))
        options &= ~db::LocatePartialKey;

    // A missing grid or data set counts as not found and gives the same message as a search
    // without a hit.
    db::DataSet *set = grid ? grid->dataSet() : nullptr;
    bool found = false;
    try {
        found = set && set->locate(field, value, options);
    } catch (const std::exception &) {
        MsgInfo(QStringLiteral("数据类型不一致！"));
        return false;
    }
    if (!found) {
        MsgInfo(QStringLiteral("没有找到相应的数据行！"));
        return false;
    }
    return true;
}

void FilterGrid(ui::DataGrid *grid)
{
    QString text;
    if (!callForText<suite::NarrowRowsFn>("gtNarrowRows", text, CurrentApplication(), grid))
        return;
    if (text.size() <= 1)
        return;
    const QString filter = payload(text);
    db::DataSet *set = grid ? grid->dataSet() : nullptr;
    // A missing data set is thrown into the same handler as a refused filter, so both end in one
    // message. The text is set before the filter is switched on, so an older filter text is not
    // applied first.
    try {
        if (!set)
            throw std::runtime_error("no data set");
        set->setFilter(filter);
        set->setFiltered(true);
    } catch (const std::exception &) {
        MsgError(QStringLiteral("错误的过滤条件!"));
    }
}

bool SortGrid(ui::DataGrid *grid, bool &confirmed, QString &order)
{
    QString text;
    if (!callForText<suite::OrderDialogFn>("gtOrderDialog", text, CurrentApplication(), grid))
        return false;
    // A single character is a cancel: confirmed becomes false, order keeps its value and the
    // function still returns true. "1|CODE" gives a confirmed order "CODE". Callers must therefore
    // check confirmed as well as the return value.
    if (text.size() == 1) {
        confirmed = false;
    } else {
        confirmed = true;
        order = text.isEmpty() ? QString() : payload(text);
    }
    return true;
}

QString ApplySavedSort(const QString &key)
{
    const QByteArray k = key.toUtf8();
    QString order;
    // This entry point writes straight into the string instead of returning a text, so there is no
    // status field to strip. When the call fails, anything already written is discarded.
    const bool ok = BridgeCall("gtStoredOrder", false, [&](void *entry) {
        reinterpret_cast<suite::StoredOrderFn>(entry)(&order, k.constData());
    });
    return ok ? order : QString();
}

bool ChooseColumns(ui::DataGrid *grid, const QString &key)
{
    const QByteArray k = key.toUtf8();
    return BridgeCall("gtFieldChooser", true, [&](void *entry) {
        reinterpret_cast<suite::FieldChooserFn>(entry)(CurrentApplication(), grid, k.constData());
    });
}

void SaveDefaultLayout(ui::DataGrid *grid, const QString &key)
{
    if (grid) {
        // Every column gets an explicit width equal to the one shown, so the stored layout
        // holds each width as the user saw it.
        for (int i = 0; i < grid->columnCount(); ++i) {
            // The column is a copy, so each change has to be written back. Going one below and
            // back makes both settings differ from the width before them: 80 becomes 79, then 80
            // again.
            ui::GridColumn column = grid->column(i);
            const int width = column.width;
            column.width = width - 1;
            grid->setColumn(i, column);
            column.width = width;
            grid->setColumn(i, column);
        }
    }
    layoutCall("gtStoreDesignLayout", grid, key);
}

void SaveCurrentLayout(ui::DataGrid *grid, const QString &key)
{
    layoutCall("gtStoreLayout", grid, key);
}

void LoadCurrentLayout(ui::DataGrid *grid, const QString &key)
{
    layoutCall("gtRestoreLayout", grid, key);
}

QString PickOne(const QString &tableText, const QString &fields, const QString &titles)
{
    return pick("gtPickOneRow", tableText, fields, titles, 0, std::nullopt);
}

QString PickOneMulti(const QString &tableText, const QString &fields, const QString &titles,
                     int fieldCount)
{
    return pick("gtPickRows", tableText, fields, titles, 0, fieldCount);
}

QStringList PickMany(const QString &tableText, const QString &fields, const QString &titles,
                     int fieldCount)
{
    QStringList rows;
    // Rows come separated by bars, which are turned into spaces for the word split: "1|A+B|C+D"
    // loses its status field, becomes "A+B C+D" and ends as two entries.
    const QString chosen = pick("gtPickRows", tableText, fields, titles, 1, fieldCount);
    if (!chosen.isEmpty())
        SplitWords(ReplaceText(chosen, QStringLiteral("|"), QStringLiteral(" "), false), rows);
    return rows;
}
