/*
 * Builds the exception's base from UTF-8 and keeps the QString unconverted.
 */
#include "db/Error.h"

namespace db {

Error::Error(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{ }

} // namespace db
