#pragma once

// Internal to the data layer: the driver's reason for a failure, as messages quote it.

#include <QSqlError>
#include <QString>

namespace db::detail {

inline QString driverText(const QSqlError &e)
{
    const QString t = e.text().trimmed();
    return t.isEmpty() ? QStringLiteral("未知错误") : t;
}

} // namespace db::detail
