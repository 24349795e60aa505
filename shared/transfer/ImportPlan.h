#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace transfer {

// What an import does with one row of its file.
enum class RowAction { Added, Updated, Unchanged, Refused };

// "新增", "更新", "不变", "拒绝".
QString ActionText(RowAction action);

// One row of a file and what the import does with it.
struct PlanRow
{
    int line = 0; // the row's line in the file, the header being line 1
    // The row's codes: HwCode, PluCode, DepCode for an assignment; DepCode, PdPluCode, XsPluCode
    // for a tie. As in the file, blanks around them removed.
    QStringList codes;
    // The name of each code, for reading beside it (empty where unknown); filled by the
    // preview's description of the codes, or from the file for master data.
    QStringList names;
    // Master data: the value of every column of the table as the import writes it.
    QStringList values;
    QString serialText; // an assignment's 序号 cell as in the file
    int serialNo = 0; // the number stored: the file's, or counted up after the location's highest
    bool appended = false; // serialNo was counted up (the file gave none)
    int oldSerialNo = 0; // Updated assignment: the number the row had
    int storedCount = 0; // Added assignment: the positions its item had at the location then
    QString oldXsPluCode; // Updated tie: the sales item it had
    RowAction action = RowAction::Refused;
    QString reason; // Refused: why, for the user; master data Updated: what changes
};

// Who imports, and where the rules read.
struct ImportUser
{
    QString databaseName;
    // The user whose department rights apply; none: every department (the database tool run
    // without a user).
    std::optional<QString> rightsUser;
    bool mayInsert = true; // refused rows that would add without the insert right
    bool mayUpdate = true; // refused rows that would change without the update right
    QString parentDepCode; // ties: every department must begin with it (the chosen node)
};

// The rows of a file in file order with their actions, made before anything is written.
struct ImportPlan
{
    QList<PlanRow> rows;
    int count(RowAction action) const;
    bool hasRefusals() const { return count(RowAction::Refused) > 0; }
    // The rows that will be written (added or updated).
    int writes() const { return count(RowAction::Added) + count(RowAction::Updated); }
    // "新增 3 行，更新 1 行，不变 0 行，拒绝 2 行"
    QString summary() const;
};

// Called now and then with the rows handled so far and the rows in all.
using Progress = std::function<void(int done, int total)>;

// Why a row's codes cannot be used, or empty: one holds a control character (a NUL, a line
// break; any but TAB), which no stored code holds and which a driver may not pass on. Such a
// row is refused before any of its codes reaches a statement. titles: the codes' columns.
// "商品编码含有控制字符（U+0000）"
QString ControlCharacterReason(const QStringList &titles, const QStringList &codes);
// The codes as a preview or a terminal may show them: each control character but TAB as "�".
QStringList ShownCodes(const QStringList &codes);

// The operation log's text of an import: what, the file's name, the counts.
QString ImportLogText(const QString &what, const QString &fileName, const ImportPlan &plan);

} // namespace transfer
