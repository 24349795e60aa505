/*
 * Turns the dialog's text into numbers and back, and carries one LocationRecord to and from the
 * database. Saving goes through a stored procedure on a query of its own and reports a failure as
 * false; reading borrows the caller's query, closes it again and lets errors through. Both number
 * directions and the save round with db::roundFixed.
 */
#include "locations/LocationStore.h"

#include "entry/MainDatabase.h"

#include "db/DataSet.h"
#include "db/Error.h"
#include "db/Query.h"

#include <QLocale>

#include <cmath>

ConversionError::ConversionError(const QString &text)
    : std::runtime_error(QStringLiteral("“%1”不是有效的数值").arg(text).toStdString())
{ }

double ParseFixed(const QString &text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    const double value = QLocale::c().toDouble(trimmed, &ok);
    // The parser also accepts words such as "inf" and "nan", so a successful parse must still
    // prove finite.
    if (!ok || !std::isfinite(value))
        throw ConversionError(trimmed);
    return db::roundFixed(value);
}

QString ShortDecimal(double value)
{
    // 12.5 prints as "12.5000" and shrinks to "12.5"; 100 prints as "100.0000" and shrinks to
    // "100". The point stops the loop before it can eat zeros of the integer part.
    QString text = QString::number(db::roundFixed(value), 'f', 4);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    // A tiny negative value can print as "-0.0000", which the trimming leaves as "-0".
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

bool SaveLocation(const LocationRecord &location, bool isNew)
{
    try {
        db::Query query;
        query.setDatabaseName(MainDatabaseName());
        query.setSql({QStringLiteral(
            " Exec dbo.sKcInsertHw :HwCode,:HwName,:IsLast,:Remark,:HwArea,:HwWeight,:Flag")});
        query.bind(QStringLiteral("HwCode"), location.hwCode);
        query.bind(QStringLiteral("HwName"), location.hwName);
        query.bind(QStringLiteral("IsLast"), location.isLast);
        query.bind(QStringLiteral("Remark"), location.remark);
        query.bind(QStringLiteral("HwArea"), db::roundFixed(location.hwArea));
        query.bind(QStringLiteral("HwWeight"), db::roundFixed(location.hwWeight));
        query.bind(QStringLiteral("Flag"), isNew ? QStringLiteral("1") : QStringLiteral("0"));
        query.exec();
        return true;
    } catch (const db::Error &) {
        return false;
    }
}

bool ReadLocation(db::Query &query, const QString &hwCode, LocationRecord &location)
{
    // The caller may hand over a query still open or bound for another statement.
    query.close();
    query.setDatabaseName(MainDatabaseName());
    query.setSql({QStringLiteral("Select * from tBmHw where HwCode =:HwCode")});
    query.clearBindings();
    query.bind(QStringLiteral("HwCode"), hwCode);
    query.open();
    if (query.isEmpty()) {
        query.close();
        return false;
    }
    // Reached with a row at hand, so location stays untouched when the code is not found.
    location.hwCode = hwCode;
    location.hwName = query.text(QStringLiteral("HwName")).trimmed();
    location.remark = query.text(QStringLiteral("Remark")).trimmed();
    location.isLast = query.text(QStringLiteral("IsLast")).trimmed();
    location.hwArea = query.value(QStringLiteral("HwArea")).toDouble();
    location.hwWeight = query.value(QStringLiteral("HwWeight")).toDouble();
    query.close();
    return true;
}
