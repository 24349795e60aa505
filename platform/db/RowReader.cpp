#include "db/RowReader.h"

#include "db/Error.h"
#include "db/Statement.h"

#include <QSqlError>

namespace db {

RowReader::RowReader(Database &database, const QString &sql, const Binds &binds,
                     QSql::NumericalPrecisionPolicy precision)
    : m_query(detail::run(
          database, sql,
          [&binds](const QString &name) {
              for (const auto &[bound, value] : binds) {
                  const QStringView key = bound.startsWith(u':') ? QStringView(bound).mid(1)
                                                                 : QStringView(bound);
                  if (key.compare(name, Qt::CaseInsensitive) == 0)
                      return value;
              }
              return QVariant();
          },
          true, {}, precision))
{ }

RowReader::~RowReader()
{
    m_query.finish();
}

bool RowReader::next()
{
    if (m_query.next())
        return true;
    if (m_query.lastError().isValid())
        throw Error(QStringLiteral("读取数据失败：%1").arg(m_query.lastError().text().trimmed()));
    return false;
}

} // namespace db
