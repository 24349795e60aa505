#pragma once

#include <QList>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <functional>

namespace reportview {

// A print preview of pages that a painter function draws (count sheets, labels), with a tool-bar
// action per file format it can save to (objectName "actExport" + the suffix's name, e.g.
// actExportPdf, actExportXlsx).
class DocumentPreview : public QPrintPreviewDialog
{
    Q_OBJECT
public:
    struct Format
    {
        QString suffix; // "pdf", "xlsx"
        QString text; // "另存为PDF"
        QString filter; // "PDF 文件 (*.pdf)"
        std::function<bool(const QString &path, QString *error)> save;
    };

    // The printer belongs to the caller, is set up already and outlives the dialog.
    DocumentPreview(QPrinter *printer, const QString &title, std::function<void(QPrinter &)> paint,
                    const QList<Format> &formats, QWidget *parent);

    // Saves in the format the path ends with; a failure is said in a message box.
    bool saveAs(const QString &path);

private:
    QString m_title;
    QList<Format> m_formats;
};

} // namespace reportview
