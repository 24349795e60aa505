#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace db {
class Table;
}
namespace ui {
class TreeCombo;
class TreeNode;
class TreeView;
} // namespace ui

// Values for the named parameters (":Name") of a row condition, bound as texts.
using ConditionParams = QList<QPair<QString, QString>>;

// Fills tree from a coded hierarchy in one query: a root "<全部>" (node data "0") and one node
// per row, text code + "-" + name, node data the data-flag text + code, leaf flag the
// leafFlagField value in its shortest decimal form (empty when no leafFlagField is given). A
// row goes under the deepest node on the path from the last added node to the root whose code
// is a prefix of its own; rows come in code order. Any depth is placed correctly.
//
// Table and column names and the row condition are identifiers and text of the calling code;
// values the condition needs come in conditionParams. A statement the database refuses throws
// db::Error and leaves the tree as it was; a leaf flag that is not a number throws db::Error and
// leaves the nodes read so far, unselected. Otherwise the root ends selected (nodeChanged).
void LoadCodeTree(ui::TreeView *tree, const QString &databaseName, const QString &tableName,
                  const QString &codeField, const QString &nameField, const QString &leafFlagField,
                  const QString &dataFlagField, const QString &rowCondition = {},
                  const ConditionParams &conditionParams = {});
// The same for the drop-down tree of a chooser.
void LoadCodeTree(ui::TreeCombo *combo, const QString &databaseName, const QString &tableName,
                  const QString &codeField, const QString &nameField, const QString &leafFlagField,
                  const QString &dataFlagField, const QString &rowCondition = {},
                  const ConditionParams &conditionParams = {});

// The code of a node: its node data without the flag character (empty for the root).
QString NodeCode(const ui::TreeNode *node);

// Deletes the selected leaf node's row from table (open on the hierarchy table) and the node
// from the tree. A node whose data does not start with "1" is refused with a message. When it
// was the only child of a row node, that parent's row gets dataFlagField 1 and its node data
// "1" + code. A row that is gone already (another user) is reported and the tree reloaded with
// the description passed in. Database errors reach the caller.
void DeleteCodeTreeLeaf(ui::TreeView *tree, db::Table &table, const QString &codeField,
                        const QString &nameField, const QString &leafFlagField,
                        const QString &dataFlagField, const QString &rowCondition = {},
                        const ConditionParams &conditionParams = {});
