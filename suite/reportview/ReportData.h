#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

namespace ui {
class DataGrid;
}
namespace db {
class DataSet;
}

namespace reportview {

struct ReportColumn
{
    QString field;
    QStringList titles; // header levels, top first ("颜色|编码" -> {"颜色", "编码"})
    int width = 80; // on screen, pixels
    bool numeric = false;
};

struct ReportCell
{
    QString text; // as the grid shows it
    double number = 0; // the value, for numeric columns
    bool isNumber = false;
};

// What a printout or an export shows: the title, the extra lines, the grid's visible columns in
// their order and every visible row of the data set as display texts.
struct ReportData
{
    QString title;
    QStringList extraLines; // blank lines left out
    QList<ReportColumn> columns;
    QVector<QVector<ReportCell>> rows;
    QDateTime printedAt;

    int headerLevels() const; // 1 or 2
    // The title of column c at header level (0 top); for a one-level column both levels are
    // its whole title.
    QString titleAt(int column, int level) const;
    QString flatTitle(int column) const; // levels joined by "/" (exports with one header row)
};

// Collects from the grid's columns and the data set's rows (grid->dataSet() when dataSet is
// null). Columns whose field the data set lacks print empty.
ReportData collectReport(const ui::DataGrid &grid, db::DataSet *dataSet, const QString &title,
                         const QStringList &extraLines);

} // namespace reportview
