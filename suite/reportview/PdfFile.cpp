/*
 * Prints a PDF into a temporary file, checks that it is complete and only then commits it to the
 * wanted path. The paint callback fills a printer aimed at the temporary file, and wholePdf()
 * reads the result back. An io::FileError becomes the false return with its text; other exceptions
 * pass to the caller.
 */
#include "PdfFile.h"

#include "io/AtomicFile.h"
#include "io/TableFile.h"

#include <QFile>
#include <QPrinter>

namespace reportview {

namespace {

constexpr qint64 kTrailerBytes = 1024;

// The file ends with "startxref", the offset of the cross-reference table and "%%EOF", and
// that table stands at that offset.
bool wholePdf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 16)
        return false;
    const qint64 size = file.size();
    file.seek(qMax<qint64>(0, size - kTrailerBytes));
    const QByteArray tail = file.read(kTrailerBytes).trimmed();
    if (!tail.endsWith("%%EOF"))
        return false;
    const qsizetype at = tail.lastIndexOf("startxref");
    if (at < 0)
        return false;
    bool ok = false;
    // Skips the 9 letters of "startxref" and drops the 5 of "%%EOF": in "startxref 4321 %%EOF" (20
    // characters, at = 0) the 6 left trim to 4321.
    const qint64 offset = tail.mid(at + 9, tail.size() - 5 - at - 9).trimmed().toLongLong(&ok);
    if (!ok || offset < 0 || offset >= size || !file.seek(offset))
        return false;
    return file.read(4) == "xref";
}

} // namespace

bool writePdf(const QString &path, const std::function<bool(QPrinter &)> &paint, QString *error)
{
    try {
        io::AtomicFile file(path);
        file.open();
        bool painted = false;
        {
            // The block ends the printer's life before the check, which would otherwise read an
            // unfinished file.
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file.temporaryPath());
            printer.setCreator(QStringLiteral("reportview"));
            painted = paint(printer);
        } // the printer closes its file here
        if (!painted || !wholePdf(file.temporaryPath()))
            file.failWritten();
        file.commit();
        return true;
    } catch (const io::FileError &e) {
        *error = e.message();
        return false;
    }
}

} // namespace reportview
