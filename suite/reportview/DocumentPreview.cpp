/*
 * Extends Qt's print preview with a save action for each file format the caller supplies. Qt asks
 * for pages through paintRequested, which runs the caller's paint function; a save action asks for
 * a path, completes its suffix and passes it to saveAs, which picks the format by that suffix.
 * Both paths run inside ui::guard.
 */
#include "DocumentPreview.h"

#include "ModuleState.h"

#include "ui/Guard.h"
#include "ui/Icons.h"
#include "ui/MessageBox.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QToolBar>

namespace reportview {

DocumentPreview::DocumentPreview(QPrinter *printer, const QString &title,
                                 std::function<void(QPrinter &)> paint,
                                 const QList<Format> &formats, QWidget *parent)
    : QPrintPreviewDialog(printer, parent)
    , m_title(title)
    , m_formats(formats)
{
    setObjectName(QStringLiteral("dlgPreview"));
    setWindowTitle(QStringLiteral("打印预览 - ") + title);
    resize(900, 700);
    // The paint function is captured by copy, since the preview asks for the pages again whenever
    // its settings change, long after the constructor has returned.
    connect(this, &QPrintPreviewDialog::paintRequested, this,
            [this, paint](QPrinter *p) { ui::guard(this, [&] { paint(*p); }); });
    QToolBar *bar = findChild<QToolBar *>();
    if (!bar)
        return;
    bar->addSeparator();
    for (const Format &format : m_formats) {
        QAction *action = bar->addAction(
            ui::themeIcon(QStringLiteral("document-save-as"), QStyle::SP_DialogSaveButton),
            format.text);
        // "pdf" gives actExportPdf. The suffix must not be empty, as its first letter is accessed
        // directly.
        QString name = format.suffix;
        name[0] = name[0].toUpper();
        action->setObjectName(QStringLiteral("actExport") + name);
        connect(action, &QAction::triggered, this, [this, format] {
            ui::guard(this, [&] {
                QString base = m_title.isEmpty() ? QStringLiteral("报表") : m_title;
                // A slash in the title would otherwise be read as a folder in the suggested path.
                base.replace(u'/', u'_');
                QString path = QFileDialog::getSaveFileName(
                    this, QStringLiteral("另存为"),
                    QDir(saveFolder()).filePath(base + u'.' + format.suffix), format.filter,
                    nullptr, QFileDialog::DontUseNativeDialog);
                if (path.isEmpty())
                    return;
                keepSaveFolder(path);
                // "list" becomes "list.pdf" and "list.PDF" stays; "list.xlsx" chosen under PDF
                // becomes "list.xlsx.pdf", so the action's own format is the one saved.
                if (!path.endsWith(u'.' + format.suffix, Qt::CaseInsensitive))
                    path += u'.' + format.suffix;
                saveAs(path);
            });
        });
    }
}

bool DocumentPreview::saveAs(const QString &path)
{
    // The first format whose suffix matches decides; if its save fails, no other is tried.
    for (const Format &format : m_formats) {
        if (!path.endsWith(u'.' + format.suffix, Qt::CaseInsensitive))
            continue;
        QString error;
        if (format.save(path, &error)) {
            noteWrittenFile(path);
            return true;
        }
        ui::messageBox(this, QStringLiteral("保存失败：") + error, messageTitle(),
                       ui::MbOk | ui::MbIconError);
        return false;
    }
    ui::messageBox(this, QStringLiteral("不支持的文件类型：") + path, messageTitle(),
                   ui::MbOk | ui::MbIconError);
    return false;
}

} // namespace reportview
