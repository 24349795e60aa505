/*
 * Writes a workbook through libxlsxwriter to a temporary file, which takes the target's place only
 * after it has been read back whole. The constructor opens the temporary file and creates the book
 * on it. commit() closes the book, which is when the library writes the package, then checks it
 * and renames it. Without commit(), the destructor still closes the book to free it, and the
 * target is left alone.
 */
#include "io/WorkbookFile.h"

#include "io/TableFile.h"

#include <unzip.h>

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <xlsxwriter.h>

#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace io {

namespace {

// Standard error sent to /dev/null while libxlsxwriter closes a workbook: it prints "[ERROR]"
// lines of its own there. Process-wide, so one workbook at a time.
class QuietStderr
{
public:
    QuietStderr()
        : m_lock(mutex())
    {
        // Text buffered before the switch must still reach the real stderr; the flush in the
        // destructor likewise sends the library's text to /dev/null before the switch back.
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (m_saved >= 0 && null >= 0)
            ::dup2(null, STDERR_FILENO);
        if (null >= 0)
            ::close(null);
    }
    ~QuietStderr()
    {
        std::fflush(stderr);
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
        }
    }
    QuietStderr(const QuietStderr &) = delete;
    QuietStderr &operator=(const QuietStderr &) = delete;

private:
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    // Taken before the constructor's body and released after the destructor's, so the lock covers
    // the whole time stderr is redirected.
    std::lock_guard<std::mutex> m_lock;
    int m_saved = -1;
};

// Every part of the package read back: the zip's directory is there, every checksum matches
// and every XML part is well-formed to its end.
bool wholePackage(const QString &path)
{
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip)
        return false;
    bool whole = unzGoToFirstFile(zip) == UNZ_OK;
    char name[512];
    char buffer[65536];
    for (int rc = UNZ_OK; whole && rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info64 info {};
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK
            || unzOpenCurrentFile(zip) != UNZ_OK) {
            whole = false;
            break;
        }
        const QByteArray part(name);
        const bool xml = part.endsWith(".xml") || part.endsWith(".rels");
        QXmlStreamReader reader;
        int n = 0;
        while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) {
            if (!xml)
                continue;
            reader.addData(QByteArray(buffer, n));
            // At the end of each block the reader reports a premature end, which the next
            // addData() clears; a real syntax error stays and fails the test below.
            while (!reader.atEnd() && reader.readNext() != QXmlStreamReader::Invalid) { }
        }
        const bool closed = unzCloseCurrentFile(zip) == UNZ_OK; // the checksum
        // n is 0 at the part's end and negative after a read error. EndDocument rules out an XML
        // part that merely stops early.
        whole = n == 0 && closed
            && (!xml
                || (!reader.hasError() && reader.tokenType() == QXmlStreamReader::EndDocument));
    }
    unzClose(zip);
    return whole;
}

} // namespace

WorkbookFile::WorkbookFile(const QString &target)
    : m_file(target)
    , m_folder(QFile::encodeName(QFileInfo(m_file.target()).absolutePath()))
{
    m_file.open();
    lxw_workbook_options options {};
    // The library's own temporary files go to the target's folder instead of the system's.
    options.tmpdir = m_folder.data();
    m_book = workbook_new_opt(QFile::encodeName(m_file.temporaryPath()).constData(), &options);
    // The library gives no error number here, so lack of memory is reported.
    if (!m_book)
        m_file.failWritten(ENOMEM);
}

WorkbookFile::~WorkbookFile()
{
    if (m_book) {
        const QuietStderr quiet;
        workbook_close(m_book);
    }
}

void WorkbookFile::commit()
{
    lxw_error result = LXW_NO_ERROR;
    int errnum = 0;
    {
        const QuietStderr quiet;
        // Cleared so that an older error is not taken for this one, and copied before
        // QuietStderr's destructor makes calls that could change it.
        errno = 0;
        result = workbook_close(m_book);
        errnum = errno;
    }
    // workbook_close() frees the book even when it fails; null keeps the destructor from closing
    // it again.
    m_book = nullptr;
    if (result != LXW_NO_ERROR)
        m_file.failWritten(errnum);
    // No error number exists for a damaged package, so failWritten() looks for the reason itself.
    if (!wholePackage(m_file.temporaryPath()))
        m_file.failWritten();
    m_file.commit();
}

} // namespace io
