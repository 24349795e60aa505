#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Labels with a bar code, handed to the print library's label entry points
// (boundary/SuiteEntries.h): on A4 sheets of a grid of labels, or on a roll of one label per
// page. Plain data: the caller owns it for the call.
namespace suite {

enum class BarcodeKind { Code128 = 0, Ean13 = 1 };

struct Label
{
    QStringList above; // text lines over the bar code; the first in bold
    QString barcode; // its data; none printed when empty
    BarcodeKind kind = BarcodeKind::Code128;
    QStringList below; // text lines under the bar code
};

struct LabelLayout
{
    bool roll = false; // one label per page of labelWidthMm x labelHeightMm
    int columns = 3; // on a sheet
    int rows = 8;
    double pageWidthMm = 210; // a sheet (A4 by default)
    double pageHeightMm = 297;
    double marginXMm = 5; // left and right of the grid on a sheet, inside the label on a roll
    double marginYMm = 10; // top and bottom
    double labelWidthMm = 60; // a roll's label
    double labelHeightMm = 40;
};

struct LabelDocument
{
    QString title; // of the print job and the preview
    LabelLayout layout;
    QList<Label> labels; // in reading order: left to right, then down, then the next page
};

} // namespace suite
