// The C entry points of the grid-tools library. Each one makes the caller's application object
// current (the parent of its dialog), runs one dialog or one store operation and returns its
// answer text, kept by the library until the next call. No exception leaves an entry point.
#include "FieldChooserDialog.h"
#include "FindDialog.h"
#include "GridToolEntries.h"
#include "Layouts.h"
#include "ModuleState.h"
#include "OrderDialog.h"
#include "PickerDialog.h"
#include "QueryDefinitions.h"
#include "QueryDialog.h"
#include "SettingsStore.h"

#include "db/DataSet.h"
#include "boundary/SuiteEntries.h"
#include "ui/DataGrid.h"
#include "ui/Guard.h"
#include "ui/MessageBox.h"
#include "ui/Placement.h"

using namespace gridtool;

namespace {

// Stands for a cancelled dialog, but also for a null grid, an empty field list or, where it is the
// onError text, an exception.
const char *const Cancelled = "0";

// A null pointer gives a null QString, which also counts as empty, so the entry points need no
// null check for their text arguments.
QString utf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Runs body; an escaping error is shown (as the application's standard error box) and turns
// into the given answer.
template<typename Body> const char *answer(const char *onError, Body body)
{
    // By the time keepResult runs, body has returned and its dialog and store are destroyed; only
    // the QString is left. The pointer handed out belongs to the library's kept copy, not to that
    // temporary.
    try {
        return keepResult(body());
    } catch (const std::exception &e) {
        ui::showErrorBox(currentApplication(), ui::errorMessage(e));
    } catch (...) {
        // Something thrown that is not a std::exception carries no message to show, hence the
        // fixed text.
        ui::showErrorBox(currentApplication(), QStringLiteral("未知错误"));
    }
    return keepResult(QString::fromUtf8(onError));
}

// The counterpart of answer() for entry points that return nothing. A std::exception is still
// shown, anything else is swallowed. Where the entry point takes no application argument, the box
// gets the application that was current before the call.
template<typename Body> void quietly(Body body)
{
    try {
        body();
    } catch (const std::exception &e) {
        ui::showErrorBox(currentApplication(), ui::errorMessage(e));
    } catch (...) { }
}

// The grid's visible columns as fields the filter dialog offers, typed from the data set.
QList<QueryField> gridFields(const ui::DataGrid &grid)
{
    QList<QueryField> fields;
    const db::DataSet *data = grid.dataSet();
    for (const ui::GridColumn &c : grid.columns()) {
        // A column the user cannot see, or one not bound to a field, gives the filter nothing to
        // compare.
        if (!c.visible || c.fieldName.isEmpty())
            continue;
        // Header levels are joined without a separator: "A|B" is offered as "AB". The type starts
        // as Text and stays so unless the data set says otherwise.
        QueryField f {c.fieldName, QString(c.title).replace(u'|', QString()), ValueType::Text};
        if (f.title.isEmpty())
            f.title = c.fieldName;
        // Without a data set, or for a field it does not know, the index is -1 and the field is
        // treated as text.
        const int i = data ? data->fieldIndex(c.fieldName) : -1;
        if (i >= 0) {
            const db::FieldType t = data->fieldDef(i).type;
            if (t == db::FieldType::Integer)
                f.type = ValueType::Integer;
            else if (t == db::FieldType::Fixed || t == db::FieldType::Float)
                f.type = ValueType::Number;
        }
        fields << f;
    }
    return fields;
}

// The common body of both pickers. Fields and titles are "|"-separated lists matched by position.
const char *pickRows(QWidget *application, const char *tableText, const char *fields,
                     const char *titles, int multi, int fieldCount)
{
    setCurrentApplication(application);
    return answer(Cancelled, [&]() -> QString {
        // Empty parts are dropped from the fields, since each one becomes a column to read, but
        // kept in the titles, where an empty part holds its position.
        const QStringList fieldList = utf8(fields).split(u'|', Qt::SkipEmptyParts);
        QStringList titleList = utf8(titles).split(u'|');
        if (fieldList.isEmpty())
            return QString::fromLatin1(Cancelled);
        // Missing titles are filled with the field name at the same position: fields "A|B|C" with
        // titles "X" give X, B, C. The list grows by one each round, so its size is also the index
        // of the next field.
        while (titleList.size() < fieldList.size())
            titleList << fieldList[titleList.size()];
        // Surplus titles are cut, so the dialog gets exactly one title per field.
        titleList = titleList.mid(0, fieldList.size());
        PickerDialog dialog(currentApplication(), titleList, multi != 0, fieldCount);
        QString error;
        // A failed load is reported here with its own message and then looks like a cancel to the
        // caller; the dialog is never shown.
        if (!dialog.load(loginDbAlias(), utf8(tableText), fieldList, &error)) {
            ui::messageBox(currentApplication(), QStringLiteral("读取数据失败：") + error,
                           messageTitle(), ui::MbOk | ui::MbIconError);
            return QString::fromLatin1(Cancelled);
        }
        ui::centreOnScreen(&dialog);
        dialog.exec();
        return dialog.result();
    });
}

} // namespace

extern "C" {

Q_DECL_EXPORT const char *gtAskCondition(QWidget *application, const char *key)
{
    // Done before answer(), because both the dialog and a possible error box take
    // currentApplication() as parent.
    setCurrentApplication(application);
    // An empty answer tells the caller the dialog failed.
    return answer("", [&] {
        const QString k = utf8(key);
        // Declared before the dialog so that it is destroyed after it: the dialog holds only a raw
        // pointer to the store.
        auto store = SettingsStore::forLoginUser();
        QueryDialog dialog(currentApplication(), k, queryFields(k, store.get()), store.get());
        ui::centreOnScreen(&dialog);
        dialog.exec();
        return dialog.result();
    });
}

Q_DECL_EXPORT const char *gtFindRow(QWidget *application, ui::DataGrid *grid)
{
    setCurrentApplication(application);
    return answer(Cancelled, [&] {
        if (!grid)
            return QString::fromLatin1(Cancelled);
        FindDialog dialog(currentApplication(), grid);
        ui::centreOnScreen(&dialog);
        dialog.exec();
        return dialog.result();
    });
}

Q_DECL_EXPORT const char *gtNarrowRows(QWidget *application, ui::DataGrid *grid)
{
    setCurrentApplication(application);
    return answer(Cancelled, [&] {
        if (!grid)
            return QString::fromLatin1(Cancelled);
        // No store is passed because a filter has no named queries. The fields come from the grid
        // itself instead of from a definition stored under a key.
        QueryDialog dialog(currentApplication(), grid->objectName(), gridFields(*grid), nullptr,
                           QueryDialog::Purpose::Filter);
        ui::centreOnScreen(&dialog);
        dialog.exec();
        return dialog.result();
    });
}

Q_DECL_EXPORT const char *gtOrderDialog(QWidget *application, ui::DataGrid *grid)
{
    setCurrentApplication(application);
    return answer(Cancelled, [&] {
        if (!grid)
            return QString::fromLatin1(Cancelled);
        auto store = SettingsStore::forLoginUser();
        const QString key = orderKey(grid);
        bool ok = false;
        // No list of allowed fields is passed, so a stored field is not checked against the grid's
        // columns at this point.
        const QList<OrderItem> initial = parseOrder(storedOrder(*store, key), &ok);
        OrderDialog dialog(currentApplication(), grid, initial);
        ui::centreOnScreen(&dialog);
        // The order is written only after OK, since && skips storeOrder on a cancel. A failed
        // write shows a box, yet the chosen order is still returned, so the caller can sort by it
        // now.
        if (dialog.exec() == QDialog::Accepted
            && !storeOrder(*store, key, formatOrder(dialog.items())))
            ui::messageBox(currentApplication(), store->errorString(), messageTitle(),
                           ui::MbOk | ui::MbIconError);
        return dialog.result();
    });
}

Q_DECL_EXPORT void gtStoredOrder(QString *order, const char *key)
{
    quietly([&] {
        if (!order)
            return;
        // The temporary store lives until the end of this statement, long enough for the text to
        // be read.
        const QString stored = storedOrder(*SettingsStore::forLoginUser(), utf8(key));
        // With nothing stored the caller's string stays untouched, so it can hold a default order
        // before the call.
        if (!stored.isEmpty())
            *order = stored;
    });
}

Q_DECL_EXPORT void gtFieldChooser(QWidget *application, ui::DataGrid *grid, const char *key)
{
    setCurrentApplication(application);
    quietly([&] {
        if (!grid)
            return;
        // Must outlive the dialog, which keeps the raw pointer and writes the layout through it on
        // accept.
        auto store = SettingsStore::forLoginUser();
        FieldChooserDialog dialog(currentApplication(), grid, utf8(key), store.get());
        ui::centreOnScreen(&dialog);
        dialog.exec();
    });
}

Q_DECL_EXPORT void gtStoreDesignLayout(ui::DataGrid *grid, const char *key)
{
    quietly([&] {
        // The null check has to come first, as the grid is passed on by reference.
        if (grid)
            storeDesignLayout(*SettingsStore::forLoginUser(), utf8(key), *grid);
    });
}

Q_DECL_EXPORT void gtStoreLayout(ui::DataGrid *grid, const char *key)
{
    quietly([&] {
        if (grid)
            storeLayout(*SettingsStore::forLoginUser(), utf8(key), *grid);
    });
}

Q_DECL_EXPORT void gtRestoreLayout(ui::DataGrid *grid, const char *key)
{
    quietly([&] {
        // Works on the grid in place; nothing tells the caller whether a layout was found.
        if (grid)
            restoreLayout(*SettingsStore::forLoginUser(), utf8(key), *grid);
    });
}

Q_DECL_EXPORT const char *gtPickOneRow(QWidget *application, const char *tableText,
                                       const char *fields, const char *titles, int multi)
{
    // Passes 0 as the field count, which PickerModel takes to mean that every column comes back.
    return pickRows(application, tableText, fields, titles, multi, 0);
}

Q_DECL_EXPORT const char *gtPickRows(QWidget *application, const char *tableText,
                                     const char *fields, const char *titles, int multi,
                                     int fieldCount)
{
    return pickRows(application, tableText, fields, titles, multi, fieldCount);
}

} // extern "C"

// The entry points keep the types the callers look them up with.
static_assert(std::is_same_v<decltype(&gtAskCondition), suite::AskConditionFn>);
// A lookup by name carries no type information, so a changed signature would still load and then
// be called wrongly. These checks turn that into a build error.
static_assert(std::is_same_v<decltype(&gtFindRow), suite::FindRowFn>);
static_assert(std::is_same_v<decltype(&gtNarrowRows), suite::NarrowRowsFn>);
static_assert(std::is_same_v<decltype(&gtOrderDialog), suite::OrderDialogFn>);
static_assert(std::is_same_v<decltype(&gtStoredOrder), suite::StoredOrderFn>);
static_assert(std::is_same_v<decltype(&gtFieldChooser), suite::FieldChooserFn>);
static_assert(std::is_same_v<decltype(&gtStoreLayout), suite::LayoutFn>);
static_assert(std::is_same_v<decltype(&gtPickOneRow), suite::PickOneRowFn>);
static_assert(std::is_same_v<decltype(&gtPickRows), suite::PickRowsFn>);
