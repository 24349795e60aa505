#pragma once

#include "boundary/SuiteEntries.h"

// The entry points of libgridtool.so with C linkage, for programs that link the library
// (tests); the system itself looks them up by name (boundary/SuiteEntries.h gives their types).
extern "C" {
const char *gtAskCondition(QWidget *application, const char *key);
const char *gtFindRow(QWidget *application, ui::DataGrid *grid);
const char *gtNarrowRows(QWidget *application, ui::DataGrid *grid);
const char *gtOrderDialog(QWidget *application, ui::DataGrid *grid);
void gtStoredOrder(QString *order, const char *key);
void gtFieldChooser(QWidget *application, ui::DataGrid *grid, const char *key);
void gtStoreDesignLayout(ui::DataGrid *grid, const char *key);
void gtStoreLayout(ui::DataGrid *grid, const char *key);
void gtRestoreLayout(ui::DataGrid *grid, const char *key);
const char *gtPickOneRow(QWidget *application, const char *tableText, const char *fields,
                         const char *titles, int multi);
const char *gtPickRows(QWidget *application, const char *tableText, const char *fields,
                       const char *titles, int multi, int fieldCount);
}
