/*
 * Takes a snapshot of a grid and its data set, so that printing and exporting work on plain
 * values. collectReport() gathers the visible columns first and then each record's cells in the
 * same order, so rows[r][c] belongs to columns[c]; the painter and the exports rely on that.
 */
#include "ReportData.h"

#include "db/DataSet.h"
#include "ui/DataGrid.h"

namespace reportview {

int ReportData::headerLevels() const
{
    for (const ReportColumn &c : columns)
        if (c.titles.size() > 1)
            return 2;
    return 1;
}

QString ReportData::titleAt(int column, int level) const
{
    const QStringList &t = columns[column].titles;
    // value(0) gives an empty string for an empty list, where t[0] would be out of range.
    if (t.size() <= 1)
        return t.value(0);
    if (level == 0)
        return t[0];
    // Everything below the top level is run together, so two header rows are enough: 库存|数量|合计
    // gives 库存 at level 0 and 数量 合计 at level 1.
    return t.mid(1).join(u' ');
}

QString ReportData::flatTitle(int column) const
{
    return columns[column].titles.join(u'/');
}

ReportData collectReport(const ui::DataGrid &grid, db::DataSet *dataSet, const QString &title,
                         const QStringList &extraLines)
{
    ReportData report;
    report.title = title;
    for (const QString &line : extraLines)
        if (!line.trimmed().isEmpty())
            report.extraLines << line;
    report.printedAt = QDateTime::currentDateTime();
    db::DataSet *data = dataSet ? dataSet : grid.dataSet();

    // Runs parallel to report.columns: the field number of each column, or -1 when there is none.
    QVector<int> fieldIndex;
    for (const ui::GridColumn &c : grid.columns()) {
        if (!c.visible)
            continue;
        ReportColumn col;
        col.field = c.fieldName;
        col.titles = (c.title.isEmpty() ? c.fieldName : c.title).split(u'|');
        col.width = qMax(c.width, 16);
        const int i = data ? data->fieldIndex(c.fieldName) : -1;
        if (i >= 0) {
            const db::FieldType t = data->fieldDef(i).type;
            col.numeric = t == db::FieldType::Integer || t == db::FieldType::Fixed
                || t == db::FieldType::Float;
        }
        report.columns << col;
        fieldIndex << i;
    }
    // Without an open data set the report still has its title and header, but no rows.
    if (!data || !data->isOpen())
        return report;
    const int count = data->recordCount();
    report.rows.reserve(count);
    for (int r = 0; r < count; ++r) {
        QVector<ReportCell> row;
        row.reserve(fieldIndex.size());
        for (int c = 0; c < fieldIndex.size(); ++c) {
            ReportCell cell;
            const int f = fieldIndex[c];
            if (f >= 0) {
                cell.text = data->displayText(r, f);
                const QVariant v = data->value(r, f);
                // A null stays a text cell; converted, it could turn into a 0 that the data does
                // not hold.
                if (report.columns[c].numeric && !v.isNull()) {
                    bool ok = false;
                    cell.number = v.toDouble(&ok);
                    cell.isNumber = ok;
                }
            }
            row << cell;
        }
        report.rows << row;
    }
    return report;
}

} // namespace reportview
