/*
 * Shows a report in Qt's preview window and saves it as PDF, CSV or Excel. Painting follows the
 * paintRequested signal, each time with a fresh ReportPainter over the dialog's own copy of the
 * report. The added tool-bar actions lead through exportTo(), which asks for a name, to saveAs(),
 * which picks the writer from the file's ending.
 */
#include "PreviewDialog.h"

#include "Exports.h"
#include "ModuleState.h"

#include "ui/Guard.h"
#include "ui/Icons.h"
#include "ui/MessageBox.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QPrinter>
#include <QToolBar>

namespace reportview {

PreviewDialog::PreviewDialog(QPrinter *printer, const ReportData &report,
                             const PrintOptions &options, QWidget *parent)
    : QPrintPreviewDialog(printer, parent)
    , m_report(report)
    , m_options(options)
{
    setObjectName(QStringLiteral("dlgPreview"));
    setWindowTitle(QStringLiteral("打印预览 - ") + report.title);
    // Set up once, here: the paint handler below only prints, so a page size or orientation picked
    // in the preview is not overwritten at the next repaint.
    ReportPainter(m_report).setUp(*printer, m_options);
    resize(900, 700);

    connect(this, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *printer) {
        ui::guard(this, [&] { ReportPainter(m_report).print(*printer); });
    });

    // The tool bar is found by type inside Qt's dialog; without one the preview works but offers
    // no exports.
    if (QToolBar *bar = findChild<QToolBar *>()) {
        bar->addSeparator();
        struct Export
        {
            const char *name;
            const char *text;
            const char *icon;
            const char *filter;
            const char *suffix;
        };
        static const Export exports[] = {
            {"actExportPdf", "另存为PDF", "document-save-as", "PDF 文件 (*.pdf)", "pdf"},
            {"actExportCsv", "另存为CSV", "x-office-spreadsheet", "CSV 文件 (*.csv)", "csv"},
            {"actExportXlsx", "另存为Excel", "x-office-spreadsheet", "Excel 文件 (*.xlsx)", "xlsx"},
        };
        for (const Export &e : exports) {
            auto *action
                = bar->addAction(ui::themeIcon(QLatin1String(e.icon), QStyle::SP_DialogSaveButton),
                                 QString::fromUtf8(e.text));
            action->setObjectName(QLatin1String(e.name));
            action->setToolTip(QString::fromUtf8(e.text));
            const QString filter = QString::fromUtf8(e.filter);
            const QString suffix = QLatin1String(e.suffix);
            connect(action, &QAction::triggered, this,
                    [this, filter, suffix] { ui::guard(this, [&] { exportTo(filter, suffix); }); });
        }
    }
}

PreviewDialog::~PreviewDialog() = default;

void PreviewDialog::exportTo(const QString &filter, const QString &suffix)
{
    QString name = m_report.title.isEmpty() ? QStringLiteral("报表") : m_report.title;
    // A slash would be read as a folder: the title "A/B" gives "A_B.pdf".
    name.replace(u'/', u'_');
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("另存为"),
                                                QDir(saveFolder()).filePath(name + u'.' + suffix),
                                                filter, nullptr, QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return;
    keepSaveFolder(path);
    // Under the PDF action "list" becomes "list.pdf" and "list.csv" becomes "list.csv.pdf", so the
    // chosen action decides the format in saveAs().
    if (!path.endsWith(u'.' + suffix, Qt::CaseInsensitive))
        path += u'.' + suffix;
    saveAs(path);
}

bool PreviewDialog::saveAs(const QString &path)
{
    QString error;
    bool ok = false;
    // An ending other than .csv or .xlsx, or none, gives a PDF, laid out with the options the
    // dialog was opened with.
    if (path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        ok = exportCsv(m_report, path, &error);
    else if (path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        ok = exportXlsx(m_report, path, &error);
    else
        ok = exportPdf(m_report, path, m_options, &error);
    if (!ok)
        ui::messageBox(this, QStringLiteral("保存失败：") + error, messageTitle(),
                       ui::MbOk | ui::MbIconError);
    else
        noteWrittenFile(path);
    return ok;
}

} // namespace reportview
