/*
 * Converts dialog rows to a JSON array and back, and files the text in the settings store under a
 * prefixed name. The prefix lets names() pick queries out from the other settings of the same key.
 * The store is held by reference and must outlive this object.
 */
#include "StoredQueries.h"

#include "SettingsStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace gridtool {

namespace {
const QString Prefix = QStringLiteral("Query:");
}

StoredQueries::StoredQueries(SettingsStore &store, const QString &key)
    : m_store(store)
    , m_key(key)
{ }

QStringList StoredQueries::names() const
{
    return m_store.names(m_key, Prefix);
}

// Saving under an existing name replaces that query.
bool StoredQueries::save(const QString &name, const QList<ConditionTerm> &terms)
{
    return m_store.setText(m_key, Prefix + name, format(terms));
}

QList<ConditionTerm> StoredQueries::load(const QString &name, const QList<QueryField> &fields) const
{
    return parse(m_store.text(m_key, Prefix + name), fields);
}

bool StoredQueries::remove(const QString &name)
{
    return m_store.remove(m_key, Prefix + name);
}

QString StoredQueries::format(const QList<ConditionTerm> &terms)
{
    QJsonArray rows;
    for (const ConditionTerm &t : terms) {
        QJsonObject o;
        o[QStringLiteral("field")] = t.field.name;
        // Operators are stored by title, not enum number. Renumbering the enum does no harm, but
        // after a changed title parse() drops the old rows unless operatorFromTitle still accepts
        // the former one.
        o[QStringLiteral("op")] = operatorTitle(t.op);
        o[QStringLiteral("value")] = t.value;
        o[QStringLiteral("value2")] = t.value2;
        o[QStringLiteral("or")] = t.orWithPrevious;
        rows.append(o);
    }
    return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

QList<ConditionTerm> StoredQueries::parse(const QString &text, const QList<QueryField> &fields)
{
    QList<ConditionTerm> terms;
    // Missing or malformed text gives a document without an array, so the loop does not run and
    // the result is empty.
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    for (const QJsonValue &v : doc.array()) {
        const QJsonObject o = v.toObject();
        ConditionTerm t;
        const QString name = o.value(QStringLiteral("field")).toString();
        auto it = std::find_if(fields.begin(), fields.end(),
                               [&](const QueryField &f) { return f.name == name; });
        if (it == fields.end()
            || !operatorFromTitle(o.value(QStringLiteral("op")).toString(), &t.op))
            continue;
        // Takes the whole current field, so a title or type changed since saving applies to the
        // loaded row.
        t.field = *it;
        t.value = o.value(QStringLiteral("value")).toString();
        t.value2 = o.value(QStringLiteral("value2")).toString();
        t.orWithPrevious = o.value(QStringLiteral("or")).toBool();
        terms << t;
    }
    return terms;
}

} // namespace gridtool
