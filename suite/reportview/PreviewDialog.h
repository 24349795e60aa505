#pragma once

#include "ReportData.h"
#include "ReportPainter.h"

#include <QPrintPreviewDialog>

class QPrinter;

namespace reportview {

// The print preview (QPrintPreviewDialog) of a report, with three more tool-bar actions that
// save the list as PDF, CSV or Excel (actExportPdf, actExportCsv, actExportXlsx).
class PreviewDialog : public QPrintPreviewDialog
{
    Q_OBJECT
public:
    // The printer belongs to the caller and outlives the dialog; it is set up for the report.
    PreviewDialog(QPrinter *printer, const ReportData &report, const PrintOptions &options,
                  QWidget *parent);
    ~PreviewDialog() override;

    const ReportData &report() const { return m_report; }
    // Saves in the format the file name ends with (.pdf, .csv, .xlsx); reports a failure in a
    // message box. The export actions ask for the name, then call this.
    bool saveAs(const QString &path);

private:
    void exportTo(const QString &filter, const QString &suffix);

    ReportData m_report;
    PrintOptions m_options;
};

} // namespace reportview
