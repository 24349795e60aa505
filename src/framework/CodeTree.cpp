#include "framework/CodeTree.h"

#include "db/Database.h"
#include "db/Error.h"
#include "db/RowReader.h"
#include "db/Table.h"
#include "entry/Application.h"
#include "framework/Lookup.h"
#include "ui/MessageBox.h"
#include "ui/TreeView.h"

#include <vector>

namespace {

// Deep enough for the hierarchies the suite uses; deeper ones grow it.
constexpr std::size_t PrefixStackSize = 20;

db::Error notANumber(const QString &text)
{
    return db::Error(QStringLiteral("“%1”不是有效的数值").arg(text));
}

// The leaf flag of a value read as a fixed-point number with four places, in its shortest
// decimal form; null reads as 0. Hierarchies repeat a few values ("0", "1") on every row, so the
// conversions of the last few distinct texts are kept.
class LeafFlagConverter
{
public:
    QByteArrayView operator()(const db::RowReader &query, int column, QByteArrayView text)
    {
        if (query.isNull(column))
            return "0";
        for (const Known &known : m_known) {
            if (text == QByteArrayView(known.text))
                return known.result;
        }
        const QString value = QString::fromUtf8(text.data(), text.size());
        bool ok = false;
        double number = value.trimmed().toDouble(&ok);
        if (!ok) {
            // Not a number as text: a value the driver converts (a truth value) may still be one.
            const QVariant v = query.value(column);
            if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray)
                throw notANumber(value.trimmed());
            number = v.toDouble(&ok);
            if (!ok)
                throw notANumber(v.toString());
        }
        if (m_known.size() == KnownTexts)
            m_known.erase(m_known.begin());
        m_known.push_back({text.toByteArray(), ShortestDecimalText(number).toUtf8()});
        return m_known.back().result;
    }

private:
    static constexpr std::size_t KnownTexts = 8;
    struct Known
    {
        QByteArray text;
        QByteArray result;
    };
    std::vector<Known> m_known;
};

// The bytes the tree keeps of a text read: the engine's own UTF-8 when it is valid, otherwise
// what decoding it shows, so that comparing bytes is comparing the texts. A text that ends a
// node's text needs no check: its bytes decode alone as they would after the others.
QByteArrayView validUtf8(QByteArrayView text, QByteArray &repaired)
{
    if (text.isValidUtf8())
        return text;
    repaired = QString::fromUtf8(text.data(), text.size()).toUtf8();
    return repaired;
}

void showNotice(const char *text, const char *title)
{
    ui::messageBox(CurrentApplication(), QString::fromUtf8(text), QString::fromUtf8(title),
                   ui::MbOk);
}

} // namespace

void LoadCodeTree(ui::TreeView *tree, const QString &databaseName, const QString &tableName,
                  const QString &codeField, const QString &nameField, const QString &leafFlagField,
                  const QString &dataFlagField, const QString &rowCondition,
                  const ConditionParams &conditionParams)
{
    const bool hasLeafFlag = !leafFlagField.isEmpty();
    // The same column as data flag and leaf flag is selected twice but read once.
    const bool leafIsDataFlag = leafFlagField == dataFlagField;
    QString sql = QStringLiteral("SELECT ") + codeField + u',' + nameField + u',' + dataFlagField;
    if (hasLeafFlag)
        sql += u',' + leafFlagField;
    sql += QStringLiteral(" FROM ") + tableName + u' ' + rowCondition + QStringLiteral(" ORDER BY ")
        + codeField;

    db::Database *database = db::Database::find(databaseName);
    if (!database)
        throw db::Error(QStringLiteral("数据库“%1”没有打开").arg(databaseName));
    db::Binds binds;
    binds.reserve(conditionParams.size());
    for (const auto &[name, value] : conditionParams)
        binds.append({name, value});
    // One pass: the rows are read once, their texts straight into the nodes. Flags come as the
    // exact texts the database holds. PostgreSQL hands the rows over as they arrive: the nodes
    // are made while the server still sends, and no result of every row is held at once.
    db::RowReader query(*database, sql, binds, QSql::HighPrecision);

    tree->clearNodes();
    ui::TreeNode *root = tree->makeNode(QStringLiteral("<全部>"), QStringLiteral("0"));
    // The codes on the path from the root to the last node, pointing into the tree's own texts.
    std::vector<QByteArrayView> prefixStack(PrefixStackSize);
    LeafFlagConverter leafFlagText;
    QByteArray repairedCode, repairedFlag;
    ui::TreeNode *current = root;
    std::size_t depth = 1; // level of the current node + 1
    try {
        while (query.next()) {
            // Each text straight from the row, joined into the node's own store.
            const QByteArrayView code = validUtf8(query.text(0), repairedCode);
            const QByteArrayView name = query.text(1); // last in the node's text
            const QByteArrayView rawFlag = query.text(2);
            const QByteArrayView flag = validUtf8(rawFlag, repairedFlag);
            const QByteArrayView leafFlag = !hasLeafFlag ? QByteArrayView()
                : leafIsDataFlag ? leafFlagText(query, 2, rawFlag)
                                 : leafFlagText(query, 3, query.text(3));

            ui::TreeNode *parent = root;
            std::size_t parentLevel = 0;
            if (!prefixStack[1].isEmpty()) {
                while (depth > 1) {
                    const QByteArrayView prefix = prefixStack[depth - 1];
                    if (!prefix.isEmpty() && code.startsWith(prefix))
                        break;
                    current = current->parent();
                    --depth;
                }
                parent = current;
                parentLevel = depth - 1;
            }
            ui::TreeNode *node = tree->makeNode({code, "-", name}, {flag, code}, leafFlag);
            parent->addChild(node);

            const std::size_t level = parentLevel + 1;
            if (level >= prefixStack.size())
                prefixStack.resize(prefixStack.size() * 2);
            prefixStack[level] = node->dataUtf8().sliced(flag.size()); // the node's code
            current = node;
            depth = level + 1;
        }
    } catch (...) {
        tree->addTopNode(root); // what was read stays, unselected
        throw;
    }
    tree->addTopNode(root);
    tree->selectNode(tree->firstNode());
}

void LoadCodeTree(ui::TreeCombo *combo, const QString &databaseName, const QString &tableName,
                  const QString &codeField, const QString &nameField, const QString &leafFlagField,
                  const QString &dataFlagField, const QString &rowCondition,
                  const ConditionParams &conditionParams)
{
    LoadCodeTree(combo->tree(), databaseName, tableName, codeField, nameField, leafFlagField,
                 dataFlagField, rowCondition, conditionParams);
}

QString NodeCode(const ui::TreeNode *node)
{
    return node ? ui::TreeView::nodeData(node).mid(1) : QString();
}

void DeleteCodeTreeLeaf(ui::TreeView *tree, db::Table &table, const QString &codeField,
                        const QString &nameField, const QString &leafFlagField,
                        const QString &dataFlagField, const QString &rowCondition,
                        const ConditionParams &conditionParams)
{
    ui::TreeNode *selected = tree->selectedNode();
    if (!selected)
        return;
    if (!ui::TreeView::nodeData(selected).startsWith(u'1')) {
        showNotice("所选记录为非明细记录,不能删除!", "注意");
        return;
    }
    ui::TreeNode *parent = selected->parent();
    // The root has no parent; a row node's parent is a row node unless it is the root.
    const bool parentBecomesLeaf = parent && parent->parent() && parent->childCount() == 1;

    const auto goneElsewhere = [&] {
        showNotice("此数据记录已经被其他人删除了!", "提示信息");
        LoadCodeTree(tree, table.databaseName(), table.tableName(), codeField, nameField,
                     leafFlagField, dataFlagField, rowCondition, conditionParams);
    };

    if (!table.isOpen())
        table.open();
    if (!table.locate(codeField, NodeCode(selected))) {
        goneElsewhere();
        return;
    }
    table.deleteCurrent();

    if (parentBecomesLeaf) {
        const QString parentCode = NodeCode(parent);
        if (!table.locate(codeField, parentCode)) {
            goneElsewhere();
            return;
        }
        const int field = table.fieldIndex(dataFlagField);
        const bool isText = field >= 0 && table.fieldDef(field).type == db::FieldType::Text;
        table.edit();
        table.setValue(dataFlagField, isText ? QVariant(QStringLiteral("1")) : QVariant(1));
        table.post();
        ui::TreeView::setNodeData(parent, u'1' + parentCode);
    }
    tree->removeNode(selected);
}
