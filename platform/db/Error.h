#pragma once

#include "zyplatform_global.h"

#include <QString>

#include <stdexcept>

namespace db {

// Every failure of the data layer. what() is the UTF-8 form of message(), which carries the
// driver's own text where the driver gave one.
class ZYPLATFORM_EXPORT Error : public std::runtime_error
{
public:
    explicit Error(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A filter text that the data set's expression language cannot parse or evaluate.
class ZYPLATFORM_EXPORT FilterError : public Error
{
public:
    using Error::Error;
};

// A connection that was lost (server gone, file unreadable): the next statement may reconnect.
class ZYPLATFORM_EXPORT ConnectionError : public Error
{
public:
    using Error::Error;
};

} // namespace db
