#pragma once

#include "ConditionBuilder.h"

#include <QList>
#include <QString>

namespace gridtool {

class SettingsStore;

// The fields the query dialog offers for a key: built in for the screens of the suite ("KcHwGl",
// "JhPlu"), otherwise the definition stored under the key as the setting "Fields", written as
// "Name:标题:type|..." with type text, integer or number. Empty when neither exists.
QList<QueryField> queryFields(const QString &key, const SettingsStore *store);

// The stored-definition text and back. Entries that do not parse are left out.
QString formatFieldDefinition(const QList<QueryField> &fields);
QList<QueryField> parseFieldDefinition(const QString &text);

} // namespace gridtool
