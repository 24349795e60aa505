#pragma once

#include <QString>

#include <functional>

class QPrinter;

namespace reportview {

// A PDF printed through QPrinter into a temporary file beside path (io::AtomicFile) and put
// in path's place only when paint succeeded and the file is whole (its trailer and
// cross-reference table where the trailer says: Qt does not notice a short write). False with
// the error text (file and reason, "磁盘空间不足" on a full disk) otherwise; an earlier file at
// path stays as it was. paint sets the printer up and prints.
bool writePdf(const QString &path, const std::function<bool(QPrinter &)> &paint, QString *error);

} // namespace reportview
