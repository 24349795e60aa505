/*
 * Declares the C-linkage calls to preview, print and save: one group takes a data grid, a data
 * set, a title and extra lines, the other a finished sheet or label document. The document calls
 * read through the pointer until they return, so the caller keeps the document alive that long.
 */
#pragma once

#include "boundary/SuiteEntries.h"

#include <QStringList>

// The entry points of libreportview.so with C linkage, for programs that link the library
// (tests); the system looks them up by name (boundary/SuiteEntries.h gives their type).
extern "C" {
void rvOutputPages(QWidget *application, ui::DataGrid **grid, db::DataSet *dataSet,
                   const char *title, const QStringList *extraLines, int option1, int option2,
                   int option3, int option4, int optionFlag);
void rvViewPages(QWidget *application, ui::DataGrid **grid, db::DataSet *dataSet, const char *title,
                 const QStringList *extraLines, int option1, int option2, int option3, int option4,
                 int optionFlag);
void rvViewPagesOwn(QWidget *application, ui::DataGrid **grid, db::DataSet *dataSet,
                    const char *title, const QStringList *extraLines, int option1, int option2,
                    int option3, int option4, int optionFlag);

void rvViewSheets(QWidget *application, const suite::SheetDocument *document);
void rvOutputSheets(QWidget *application, const suite::SheetDocument *document);
// Returns 1 once the file is written, otherwise 0, also for a null document. The path is UTF-8 and
// its suffix chooses the format.
int rvSaveSheets(QWidget *application, const suite::SheetDocument *document, const char *path);
void rvViewLabels(QWidget *application, const suite::LabelDocument *document);
void rvOutputLabels(QWidget *application, const suite::LabelDocument *document);
int rvSaveLabels(QWidget *application, const suite::LabelDocument *document, const char *path);
}
