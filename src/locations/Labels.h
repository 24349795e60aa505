#pragma once

#include "locations/CountSheet.h"

#include "boundary/LabelDocument.h"

#include <QList>
#include <QString>

// Shelf labels of the location screen: location labels (the code as a Code 128 bar code, the
// name, the parent's name) for the leaves at or under a node, and item labels (name, code, bar
// code, location and serial number) for rows of the list. The layout the user chose last is
// kept per user beside the grid tools' settings: in the same INI file ($ZY_GRIDTOOL_SETTINGS, else
// $XDG_CONFIG_HOME/zy/gridtool-<user>.ini), under the key "KcHwGl.labels" of the user's group.
struct LabelSettings
{
    bool itemLabels = false; // else location labels
    bool markedOnly = false; // item labels of the marked rows only
    suite::LabelLayout layout;
};

QString LabelSettingsPath(const QString &userCode);
LabelSettings LoadLabelSettings(const QString &userCode);
// False when the file cannot be written.
bool SaveLabelSettings(const QString &userCode, const LabelSettings &settings);

// Thirteen digits whose last is the EAN-13 check digit of the twelve before it.
bool IsEan13(const QString &code);

QList<suite::Label> LocationLabels(const QList<LocationEntry> &locations, const QString &hwCode);

struct ItemLabelRow
{
    QString hwCode;
    QString serialNo;
    QString pluCode;
    QString pluName;
    QString depCode;
};
// The bar code is the item's (tXtPlu.BarCode), else its code; EAN-13 when valid, else Code 128.
// Below it "售价：" and the item's price when the item master has one (tXtPlu.Price above 0).
QList<suite::Label> ItemLabels(const QList<ItemLabelRow> &rows,
                               const QHash<QString, ItemFacts> &facts);
