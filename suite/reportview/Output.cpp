/*
 * Carries one print job to paper or to a PDF and tells the user how it ended. The printing itself
 * comes in as callbacks: printOn for a real printer, savePdf for a file. ZY_PRINT_TO_PDF outranks
 * the default printer, and a PDF that succeeds is recorded with noteWrittenFile().
 */
#include "Output.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>

namespace reportview {

void printOrSavePdf(const std::function<bool(QPrinter &)> &printOn,
                    const std::function<bool(const QString &, QString *)> &savePdf,
                    const std::function<bool()> &cancelled)
{
    // An empty std::function throws when called, so a job without cancelled counts as never
    // stopped.
    const auto stopped = [&cancelled] {
        return cancelled && cancelled();
    };
    QString pdf = qEnvironmentVariable("ZY_PRINT_TO_PDF");
    const bool chosen = !pdf.isEmpty();
    if (!chosen && !QPrinterInfo::defaultPrinter().isNull()) {
        QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
        if (!printOn(printer) && !stopped())
            ui::messageBox(currentApplication(), QStringLiteral("打印失败。"), messageTitle(),
                           ui::MbOk | ui::MbIconError);
        return;
    }
    if (!chosen) {
        // Where the file dialogs start: the user's documents folder, made when missing.
        QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // mkpath() also succeeds for a folder that exists; the home folder serves only when there
        // is no usable documents folder.
        if (folder.isEmpty() || !QDir().mkpath(folder))
            folder = QDir::homePath();
        pdf = QDir(folder).filePath(
            QStringLiteral("zy-print-%1.pdf")
                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"))));
    }
    QString error;
    if (!savePdf(pdf, &error)) {
        if (stopped()) {
            QFile::remove(pdf);
            return;
        }
        ui::messageBox(currentApplication(), QStringLiteral("打印失败：") + error, messageTitle(),
                       ui::MbOk | ui::MbIconError);
        return;
    }
    noteWrittenFile(pdf);
    // A path from the environment gets no message; only the fallback name needs telling.
    if (!chosen)
        ui::messageBox(currentApplication(),
                       QStringLiteral("没有可用的打印机，已打印到文件：\n%1").arg(pdf),
                       messageTitle(), ui::MbOk | ui::MbIconInformation);
}

} // namespace reportview
