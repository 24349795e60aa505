#pragma once

// The C entry points of the suite's grid-tools library (libgridtool.so) and grid-print library
// (libreportview.so), as the system looks them up by name at run time. Texts cross the boundary
// as zero-terminated UTF-8; a returned text belongs to the library and stays valid until it is
// unloaded. Result texts are "|"-separated with a first status field; a text of one character
// means the user cancelled.

#include <QtCore/qcontainerfwd.h> // QStringList is an alias, not a class

class QWidget;
class QString;
namespace ui {
class DataGrid;
}
namespace db {
class DataSet;
}

namespace suite {

inline constexpr const char *GridToolLibrary = "libgridtool.so";
inline constexpr const char *ReportViewLibrary = "libreportview.so";

// gtAskCondition(application, key) -> "status|condition|description"; "" when the dialog failed.
using AskConditionFn = const char *(*)(QWidget *application, const char *key);
// gtFindRow(application, grid) -> "status|field|value|caseFlag|partialFlag" ("1" = on).
using FindRowFn = const char *(*)(QWidget *application, ui::DataGrid *grid);
// gtNarrowRows(application, grid) -> "status|filter text in the data set's language".
using NarrowRowsFn = const char *(*)(QWidget *application, ui::DataGrid *grid);
// gtOrderDialog(application, grid) -> "status|order text" (an empty order is an answer).
using OrderDialogFn = const char *(*)(QWidget *application, ui::DataGrid *grid);
// gtStoredOrder(order, key): writes the order stored under key (nothing when none).
using StoredOrderFn = void (*)(QString *order, const char *key);
// gtFieldChooser(application, grid, key): the dialog changes the grid's columns itself.
using FieldChooserFn = void (*)(QWidget *application, ui::DataGrid *grid, const char *key);
// gtStoreDesignLayout / gtStoreLayout / gtRestoreLayout (grid, key).
using LayoutFn = void (*)(ui::DataGrid *grid, const char *key);
// gtPickOneRow(application, tableText, fields, titles, 0) -> "status|v1+v2+..."
using PickOneRowFn = const char *(*)(QWidget *application, const char *tableText,
                                     const char *fields, const char *titles, int multi);
// gtPickRows(application, tableText, fields, titles, multi, fieldCount)
//   -> "status|row1|row2..." with a row's values joined by "+".
using PickRowsFn = const char *(*)(QWidget *application, const char *tableText,
                                   const char *fields, const char *titles, int multi,
                                   int fieldCount);
// SetOldApplication(): the library puts its own application object back.
using SetOldApplicationFn = void (*)();

// rvOutputPages / rvViewPages / rvViewPagesOwn(application, &grid, dataSet, title, extraLines,
//   option1..option4, optionFlag).
using PagesFn = void (*)(QWidget *application, ui::DataGrid **grid, db::DataSet *dataSet,
                         const char *title, const QStringList *extraLines, int option1,
                         int option2, int option3, int option4, int optionFlag);

} // namespace suite

namespace suite {

struct SheetDocument;
struct LabelDocument;

// rvViewSheets / rvOutputSheets(application, document): the preview (which also saves PDF and
// xlsx) and the printout of a printout in sections (boundary/SheetDocument.h).
using SheetsFn = void (*)(QWidget *application, const SheetDocument *document);
// rvSaveSheets(application, document, path) -> 1 written, 0 not (said in a message box):
// PDF, or xlsx when the path ends with ".xlsx".
using SaveSheetsFn = int (*)(QWidget *application, const SheetDocument *document,
                             const char *path);
// rvViewLabels / rvOutputLabels(application, document), rvSaveLabels(..., path) -> 1 / 0: labels
// with bar codes (boundary/LabelDocument.h); saved as PDF.
using LabelsFn = void (*)(QWidget *application, const LabelDocument *document);
using SaveLabelsFn = int (*)(QWidget *application, const LabelDocument *document,
                             const char *path);
// rvWrittenFile() -> the file (UTF-8) the last request wrote (a PDF printed without a printer,
// a preview saved as PDF, CSV or xlsx), then forgotten; "" when it wrote none.
using WrittenFileFn = const char *(*)();

} // namespace suite
