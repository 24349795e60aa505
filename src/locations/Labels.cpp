/*
 * Builds the labels that the location screen prints and keeps each user's label choices in an INI
 * file. Loading and saving share one path and one key prefix, so a key renamed in one must be
 * renamed in the other. Location labels come from the leaves of the location tree, item labels
 * from list rows joined with facts the caller has already read. Both builders work only on their
 * arguments and return an empty list when there is nothing to label.
 */
#include "locations/Labels.h"

#include "os/UserSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

const char kKey[] = "KcHwGl.labels";

// Callers append the key name directly to this prefix without adding a separator.
QString group(const QString &userCode)
{
    return os::userSettingsGroup(userCode, QString::fromLatin1(kKey));
}

} // namespace

QString LabelSettingsPath(const QString &userCode)
{
    return os::userSettingsPath(userCode);
}

LabelSettings LoadLabelSettings(const QString &userCode)
{
    const QSettings ini(LabelSettingsPath(userCode), QSettings::IniFormat);
    const QString g = group(userCode);
    LabelSettings s;
    suite::LabelLayout &l = s.layout;
    // A missing or non-numeric value keeps the layout's default, while a number out of range is
    // moved to the nearest limit: 25 columns become 10.
    const auto number = [&](const char *name, double fallback, double low, double high) {
        bool ok = false;
        const double v = ini.value(g + QLatin1String(name)).toDouble(&ok);
        return ok ? qBound(low, v, high) : fallback;
    };
    s.itemLabels = ini.value(g + QStringLiteral("items"), false).toBool();
    s.markedOnly = ini.value(g + QStringLiteral("marked"), false).toBool();
    l.roll = ini.value(g + QStringLiteral("roll"), false).toBool();
    // The value is read as a double and cut to a whole number, so a stored 3.7 gives 3 columns.
    l.columns = int(number("columns", l.columns, 1, 10));
    l.rows = int(number("rows", l.rows, 1, 20));
    l.marginXMm = number("marginX", l.marginXMm, 0, 50);
    l.marginYMm = number("marginY", l.marginYMm, 0, 50);
    l.labelWidthMm = number("labelWidth", l.labelWidthMm, 20, 200);
    l.labelHeightMm = number("labelHeight", l.labelHeightMm, 15, 200);
    return s;
}

bool SaveLabelSettings(const QString &userCode, const LabelSettings &settings)
{
    const QString path = LabelSettingsPath(userCode);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings ini(path, QSettings::IniFormat);
    const QString g = group(userCode);
    const suite::LabelLayout &l = settings.layout;
    ini.setValue(g + QStringLiteral("items"), settings.itemLabels);
    ini.setValue(g + QStringLiteral("marked"), settings.markedOnly);
    ini.setValue(g + QStringLiteral("roll"), l.roll);
    ini.setValue(g + QStringLiteral("columns"), l.columns);
    ini.setValue(g + QStringLiteral("rows"), l.rows);
    ini.setValue(g + QStringLiteral("marginX"), l.marginXMm);
    ini.setValue(g + QStringLiteral("marginY"), l.marginYMm);
    ini.setValue(g + QStringLiteral("labelWidth"), l.labelWidthMm);
    ini.setValue(g + QStringLiteral("labelHeight"), l.labelHeightMm);
    // Writes now, so that status() can report a failure; otherwise the write could wait for the
    // destructor, after the result is returned.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

// Digits at even indexes weigh 1 and those at odd indexes 3. For 1234567890128 the sum is 26 + 3 *
// 22 = 92, and 10 - 2 gives the check digit 8.
bool IsEan13(const QString &code)
{
    if (code.size() != 13)
        return false;
    int sum = 0;
    for (int i = 0; i < 13; ++i) {
        const QChar c = code[i];
        // Accepts ASCII digits only, which the subtraction of '0' below relies on.
        if (c < u'0' || c > u'9')
            return false;
        if (i < 12)
            sum += (c.unicode() - u'0') * (i % 2 ? 3 : 1);
    }
    // The outer remainder turns 10 into 0 when the sum is a multiple of ten.
    return (10 - sum % 10) % 10 == code[12].unicode() - u'0';
}

QList<suite::Label> LocationLabels(const QList<LocationEntry> &locations, const QString &hwCode)
{
    QList<suite::Label> out;
    for (const LocationEntry &leaf : LeafLocationsUnder(locations, hwCode)) {
        suite::Label label;
        label.above = {leaf.name};
        const QString parent = ParentLocationName(locations, leaf.code);
        if (!parent.isEmpty())
            label.above << parent;
        label.barcode = leaf.code;
        label.kind = suite::BarcodeKind::Code128;
        out << label;
    }
    return out;
}

QList<suite::Label> ItemLabels(const QList<ItemLabelRow> &rows,
                               const QHash<QString, ItemFacts> &facts)
{
    QList<suite::Label> out;
    for (const ItemLabelRow &row : rows) {
        // An item without facts gets a default entry here instead of being skipped, so each row
        // yields one label.
        const ItemFacts fact = facts.value(ItemKey(row.pluCode, row.depCode));
        const QString barcode = fact.barcode;
        suite::Label label;
        label.above = {row.pluName, QStringLiteral("编码：") + row.pluCode};
        label.barcode = barcode.isEmpty() ? row.pluCode : barcode;
        // Tested on the text finally chosen, so an item code used for want of a bar code also
        // prints as EAN-13 if it qualifies.
        label.kind
            = IsEan13(label.barcode) ? suite::BarcodeKind::Ean13 : suite::BarcodeKind::Code128;
        // Both values are filled in by one arg() call, so a "%2" inside a location code is not
        // replaced. A price goes in front of this line, with two decimals: 12.5 shows as 12.50.
        label.below
            = {QStringLiteral("货位：%1    序号：%2").arg(row.hwCode.trimmed(), row.serialNo)};
        // The price when the item master has one.
        if (fact.price > 0)
            label.below.prepend(QStringLiteral("售价：%1").arg(fact.price, 0, 'f', 2));
        out << label;
    }
    return out;
}
