#pragma once

#include <QString>

#include <functional>

// One request to the suite's print library (libreportview.so, or the file that
// TdbGridEhPrn::setLibraryFileName names): load it, look up entry, call it, then run afterCall,
// the library's SetOldApplication and unload it (unless keepLoaded). An error that the call
// raises reaches the caller after that clean-up, as a db::Error.
//
// Returns false, having called nothing, when the library cannot be loaded; a missing entry
// point calls nothing but cleans up as after a call.
// The file the print library said it wrote during the last request (a PDF printed without a
// printer, a preview saved), empty when none; forgotten once read.
QString TakePrintedFile();

bool CallPrintLibrary(const char *entry, const std::function<void(void *entryPoint)> &call,
                      const std::function<void()> &afterCall = {}, bool keepLoaded = false);
