#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

// A printout in sections, handed to the print library's sheet entry points
// (boundary/SuiteEntries.h): every section starts on a new page and counts its own pages, so
// that the sheets of one section can be handed out on their own. Plain data: the caller owns it for the call.
namespace suite {

struct SheetColumn
{
    QString title;
    int width = 80; // relative width, in screen pixels; the columns fill the page width
    bool rightAligned = false;
};

struct SheetSection
{
    QStringList headLines; // under the title, on every page of the section
    QVector<QStringList> rows; // one text per column
};

struct SheetDocument
{
    QString title; // on every page; the name of the file and of the print job
    QList<SheetColumn> columns;
    QList<SheetSection> sections; // a document without sections prints one empty page
    QStringList footLines; // above the page number, on every page (lines to sign)
    double rowHeightMm = 8; // at least; room to write in the empty columns
    int blankRows = 0; // empty rows after the rows of each section
};

} // namespace suite
