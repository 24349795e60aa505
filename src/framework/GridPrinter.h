#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace db {
class DataSet;
}
namespace ui {
class DataGrid;
}

// Prints or previews a list through the suite's grid-print library (libreportview.so): the rows
// of DataSet laid out by the columns of Grid under Title. The library is loaded for each request
// and unloaded after it, except after PreviewOwn, whose preview outlives the call.
//
// A printer lives for one request: set DataSet, Grid and Title, call Print or Preview; a
// ReleaseGuard made beside the printer releases it when the scope ends, also when the request
// raised an error (errors of the print library reach the caller after the clean-up). Release runs
// once per request: a request that reached the print library released the printer already.
//
//   TdbGridEhPrn printer;
//   const TdbGridEhPrn::ReleaseGuard release(printer);
//   ... printer.Print();
class TdbGridEhPrn
{
public:
    class ReleaseGuard
    {
    public:
        explicit ReleaseGuard(TdbGridEhPrn &printer)
            : m_printer(printer)
        { }
        ~ReleaseGuard() { m_printer.releaseOnce(); }
        ReleaseGuard(const ReleaseGuard &) = delete;
        ReleaseGuard &operator=(const ReleaseGuard &) = delete;

    private:
        TdbGridEhPrn &m_printer;
    };

    TdbGridEhPrn() = default;
    virtual ~TdbGridEhPrn() = default;
    TdbGridEhPrn(const TdbGridEhPrn &) = delete;
    TdbGridEhPrn &operator=(const TdbGridEhPrn &) = delete;

    db::DataSet *DataSet = nullptr;
    ui::DataGrid *Grid = nullptr; // handed to the print library by reference
    QString Title;
    QStringList ExtraLines; // at least one line reaches the print library
    std::int32_t Option1 = 5;
    std::int32_t Option2 = 5;
    std::int32_t Option3 = 5;
    std::int32_t Option4 = 5;
    bool OptionFlag = true;

    virtual void Release() { }
    virtual void Print();
    virtual void Preview();
    virtual void PrintOwn();
    virtual void PreviewOwn();

    // The file loaded: suite::ReportViewLibrary unless set otherwise (a bare name is looked for
    // beside this module, then in ZY_LIBRARY_PATH). Returns the previous one.
    static QString setLibraryFileName(const QString &fileName);
    static QString libraryFileName();

private:
    void request(const char *entryName, bool keepLoaded);
    void releaseOnce();

    bool m_released = false; // in the current request
};
