/*
 * Turns a sort order into text and back, and builds the key it is stored under. What formatOrder
 * writes, parseOrder reads back to the same items as long as the field names fit its pattern. The
 * sequence is kept both ways, since the first item sorts first.
 */
#include "OrderText.h"

#include "ui/DataGrid.h"

#include <QRegularExpression>

namespace gridtool {

QString formatOrder(const QList<OrderItem> &items)
{
    QStringList parts;
    for (const OrderItem &i : items)
        parts << (i.descending ? i.field + QStringLiteral(" desc") : i.field);
    return parts.join(QStringLiteral(", "));
}

QList<OrderItem> parseOrder(const QString &text, bool *ok, const QStringList &allowedFields)
{
    // A part is a name with at most one qualifier before a dot, then an optional direction:
    // "t.PluCode DESC" fits, "PluCode DepCode" does not.
    static const QRegularExpression item(
        QStringLiteral(
            "^\\s*([A-Za-z_][A-Za-z0-9_]*(?:\\.[A-Za-z_][A-Za-z0-9_]*)?)(?:\\s+(asc|desc))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    QList<OrderItem> items;
    *ok = true;
    // Blank text is a valid order of no fields, not an error.
    if (text.trimmed().isEmpty())
        return items;
    // One bad part refuses the whole text: "PluCode," splits into "PluCode" and an empty part, so
    // ok is false and the list empty.
    for (const QString &part : text.split(u',')) {
        const auto m = item.match(part);
        if (!m.hasMatch()
            || (!allowedFields.isEmpty()
                && !allowedFields.contains(m.captured(1), Qt::CaseInsensitive))) {
            *ok = false;
            return {};
        }
        // Without a direction captured(2) is empty, which makes the item ascending.
        items.append({m.captured(1),
                      m.captured(2).compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0});
    }
    return items;
}

QString orderKey(const QString &screenName, const QString &gridName)
{
    QString grid = gridName;
    if (grid.startsWith(QLatin1String("dgrd")))
        grid = grid.mid(4);
    return screenName + grid + QStringLiteral("DefCol");
}

QString orderKey(const ui::DataGrid *grid)
{
    // A grid without a screen around it is its own window: then there is no screen name.
    const QWidget *screen = grid->window();
    return orderKey(screen && screen != grid ? screen->objectName() : QString(),
                    grid->objectName());
}

} // namespace gridtool
