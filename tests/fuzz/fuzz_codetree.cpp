// The code tree loader on random code lists (a real SQLite file): every row appears exactly once
// under the root, and every node's parent is the root or a node whose code is a prefix of its
// code.
#include "db/AliasRegistry.h"
#include "db/Database.h"
#include "framework/CodeTree.h"
#include "ui/TreeView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// A broken property aborts, so libFuzzer keeps the input; the line tells which one.
#define check(ok) ((ok) ? void() : (fprintf(stderr, "property failed: %s:%d: %s\n", __FILE__, \
                                            __LINE__, #ok), std::abort()))

QTemporaryDir *dir;
db::Database *database;
ui::TreeView *tree;

void countNodes(ui::TreeNode *node, QStringList &codes)
{
    for (int i = 0; i < node->childCount(); ++i) {
        ui::TreeNode *child = node->child(i);
        const QString code = NodeCode(child);
        codes << code;
        const QString parent = node == tree->topNode(0) ? QString() : NodeCode(node);
        check(parent.isEmpty() || code.startsWith(parent));
        check(ui::TreeView::nodeText(child).startsWith(code + "-"));
        countNodes(child, codes);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(*argc, *argv); // never destroyed: exit handlers run after Qt SQL is gone
    dir = new QTemporaryDir;
    const QString path = dir->filePath("tree.db");
    QFile(path).open(QIODevice::WriteOnly);
    db::AliasConfig config;
    config.name = "fuzztree";
    config.engine = db::Engine::Sqlite;
    config.database = path;
    database = new db::Database("fuzztree");
    database->connect(config);
    QSqlQuery(database->connection())
        .exec("create table tBmHw (HwCode varchar(40), HwName varchar(20), IsLast char(1))");
    tree = new ui::TreeView;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    // Codes are short texts over a small alphabet so that prefixes are common.
    QStringList codes;
    QString current;
    for (size_t i = 0; i < size && codes.size() < 300; ++i) {
        const uint8_t b = data[i];
        if (b % 5 == 0) {
            codes << current;
            current.clear();
        } else if (current.size() < 30) {
            current += QChar('0' + b % 4);
        }
    }
    QSqlQuery q(database->connection());
    q.exec("delete from tBmHw");
    database->connection().transaction();
    q.prepare("insert into tBmHw values (?, ?, ?)");
    for (const QString &c : codes) {
        q.addBindValue(c);
        q.addBindValue("n" + c);
        q.addBindValue(c.size() % 2 ? "1" : "0");
        q.exec();
    }
    database->connection().commit();

    LoadCodeTree(tree, "fuzztree", "tBmHw", "HwCode", "HwName", "IsLast", "IsLast");
    check(tree->topNodeCount() == 1);
    ui::TreeNode *root = tree->topNode(0);
    check(ui::TreeView::nodeText(root) == "<全部>" && tree->selectedNode() == root);
    QStringList seen;
    countNodes(root, seen);
    std::sort(codes.begin(), codes.end());
    std::sort(seen.begin(), seen.end());
    check(seen == codes);
    return 0;
}
