/*
 * Writes the suite's log and answers questions about user rights and modules. A log entry goes to
 * the database table first; if the insert fails, the user gets a message, and an error entry falls
 * back to a text file, where the module table turns the module code into a readable name. Who
 * acted comes from the login context in both places, not from the caller. Rights are read in two
 * steps from the user's enabled groups, the second only when the first grants extended rights.
 */
#include "common/ZyClass.h"

#include "common/MsgBox.h"
#include "common/TextUtils.h"
#include "db/Database.h"
#include "db/Error.h"
#include "db/Query.h"
#include "entry/DbNames.h"
#include "entry/LoginContext.h"
#include "entry/MainDatabase.h"
#include "transfer/Rights.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include <stdexcept>

namespace {

// The condition shared by both rights statements: the user's enabled groups on the function.
const QStringList RightsConditionLines = {
    QStringLiteral(" where R.UGrpCode=S.UGrpCode"), QStringLiteral(" and R.UGrpCode=G.UGrpCode"),
    QStringLiteral(" and G.IsForbid='0'"),          QStringLiteral(" and S.UserCode=:sUCode"),
    QStringLiteral(" and R.FunCode=:sFunCode"),
};

// One granting group is enough: sums of 1 and 3 both give true, while 0, or the null that sum
// returns when no group matches, gives false.
bool flagSum(const db::Query &query, const QString &column)
{
    const QVariant value = query.value(column);
    return !value.isNull() && value.toDouble() > 0;
}

// The verb in what is UTF-8 and fills %1. All three values go in with one arg call, so a percent
// sign in the path or the system's message is not taken for a placeholder.
std::runtime_error fileError(const QFile &file, const char *what)
{
    // Shown to the user by the caller's error box, so in the system's language.
    return std::runtime_error(QStringLiteral("无法%1错误日志文件“%2”：%3")
                                  .arg(QString::fromUtf8(what), file.fileName(), file.errorString())
                                  .toStdString());
}

QByteArray toGbk(const QString &text)
{
    // The encoder is looked up by name and may be missing, depending on how Qt was built, so it is
    // checked before use.
    QStringEncoder encoder("GBK");
    if (!encoder.isValid())
        throw std::runtime_error("系统缺少 GBK 字符集，无法写错误日志文件");
    return encoder.encode(text);
}

// The row count is fixed by SuiteModuleCount: an extra row does not compile without raising it,
// and a missing one leaves a row of null pointers. The texts are UTF-8 and need fromUtf8 when
// read.
const std::array<TSuiteModule, SuiteModuleCount> Modules = {{
    {"Xt", "系统管理", "zyXt.exe", "TfrmXtMain"},   {"Bm", "基础资料", "zyBm.exe", "TfrmBmMain"},
    {"Cg", "采购管理", "zyCg.exe", "TfrmCgMain"},   {"Xs", "销售管理", "zyXs.exe", "TfrmXsMain"},
    {"Pf", "批发管理", "zyPf.exe", "TfrmPfMain"},   {"Kc", "库存管理", "zyKc.exe", "TfrmKcMain"},
    {"Ls", "零售管理", "zyLs.exe", "TfrmLsMain"},   {"Ps", "配送管理", "zyPs.exe", "TfrmPsMain"},
    {"Pd", "盘点管理", "zyPd.exe", "TfrmPdMain"},   {"Jg", "价格管理", "zyJg.exe", "TfrmJgMain"},
    {"Cx", "促销管理", "zyCx.exe", "TfrmCxMain"},   {"Hy", "会员管理", "zyHy.exe", "TfrmHyMain"},
    {"Ly", "联营管理", "zyLy.exe", "TfrmLyMain"},   {"Dx", "代销管理", "zyDx.exe", "TfrmDxMain"},
    {"Js", "结算管理", "zyJs.exe", "TfrmJsMain"},   {"Cw", "财务管理", "zyCw.exe", "TfrmCwMain"},
    {"Gy", "供应商管理", "zyGy.exe", "TfrmGyMain"}, {"Ht", "合同管理", "zyHt.exe", "TfrmHtMain"},
    {"Zl", "租赁管理", "zyZl.exe", "TfrmZlMain"},   {"Tj", "统计分析", "zyTj.exe", "TfrmTjMain"},
    {"Bb", "报表中心", "zyBb.exe", "TfrmBbMain"},   {"Jc", "决策支持", "zyJc.exe", "TfrmJcMain"},
    {"Tx", "数据通讯", "zyTx.exe", "TfrmTxMain"},
}};

} // namespace

void TZyRight::ReadRights()
{
    db::Query query;
    query.setDatabaseName(MainDatabaseName());
    QStringList lines = {
        QStringLiteral(" select sum(cast(R.IsAccess as smallint)) as IsAccess,"
                       " sum(cast(R.IsInsert as smallint)) as IsInsert,"),
        QStringLiteral("  sum(cast(R.IsUpdate as smallint)) as IsUpdate,"
                       " sum(cast(R.IsDelete as smallint)) as IsDelete,"),
        QStringLiteral("  sum(cast(R.IsQuery as smallint)) as IsQuery,"
                       " sum(cast(R.IsPrint as smallint)) as IsPrint,"),
        QStringLiteral("  sum(cast(R.IsConvert as smallint)) as IsCOnvert,"
                       " sum(cast(R.IsCheck as smallint)) as IsCheck,"),
        QStringLiteral("  sum(cast(R.IsExtend as smallint)) as IsExtend"),
        QStringLiteral(" from tXtRightFunc R, tXtUserSub S, tXtUserGrp G"),
    };
    query.setSql(lines + RightsConditionLines);
    query.bind(QStringLiteral("sUCode"), UserCode);
    query.bind(QStringLiteral("sFunCode"), FunCode);
    query.open();
    // Sums without group by bring back one row even for a user with no groups, so these flags, if
    // left from an earlier read, are overwritten with false.
    if (!query.isEmpty()) {
        query.first();
        IsAccess = flagSum(query, QStringLiteral("IsAccess"));
        IsInsert = flagSum(query, QStringLiteral("IsInsert"));
        IsUpdate = flagSum(query, QStringLiteral("IsUpdate"));
        IsDelete = flagSum(query, QStringLiteral("IsDelete"));
        IsQuery = flagSum(query, QStringLiteral("IsQuery"));
        IsPrint = flagSum(query, QStringLiteral("IsPrint"));
        IsConvert = flagSum(query, QStringLiteral("IsCOnvert"));
        IsCheck = flagSum(query, QStringLiteral("IsCheck"));
        IsExtend = flagSum(query, QStringLiteral("IsExtend"));
    }
    if (!IsExtend)
        return;

    query.close();
    query.setSql(QStringList {QStringLiteral(" select R.FunExCode"),
                              QStringLiteral(" from tXtRightFuncEx R, tXtUserSub S, tXtUserGrp G")}
                 + RightsConditionLines);
    query.clearBindings();
    query.bind(QStringLiteral("sUCode"), UserCode);
    query.bind(QStringLiteral("sFunCode"), FunCode);
    query.open();
    bool *const flags[] = {&IsFunEx1, &IsFunEx2, &IsFunEx3, &IsFunEx4, &IsFunEx5};
    for (query.first(); !query.isEof(); query.next()) {
        // Several groups may grant the same code, which just sets its flag again. "2" sets
        // flags[1], which is IsFunEx2; a text other than "1" to "5" sets none.
        const QString code = query.value(QStringLiteral("FunExCode")).toString();
        for (int i = 0; i < 5; ++i) {
            if (code == QString::number(i + 1))
                *flags[i] = true;
        }
    }
}

std::unique_ptr<TZyRight> LoadRights(const QString &userCode, const QString &funCode)
{
    auto rights = std::make_unique<TZyRight>();
    rights->UserCode = userCode;
    rights->FunCode = funCode;
    rights->ReadRights();
    return rights;
}

std::unique_ptr<TZyRight> &CurrentRights()
{
    static std::unique_ptr<TZyRight> slot;
    return slot;
}

bool CanAccessDept(const QString &userCode, const QString &depCode)
{
    return transfer::CanAccessDepartment(MainDatabaseName(), userCode, depCode);
}

void LogOperation(const QString &sysType, const QString &position, const QString &content)
{
    WriteSysLog(sysType, position, content, QStringLiteral("P"));
}

void LogError(const QString &sysType, const QString &position, const QString &content)
{
    WriteSysLog(sysType, position, content, QStringLiteral("E"));
}

void WriteSysLog(const QString &sysType, const QString &position, const QString &content,
                 const QString &logType)
{
    // Becomes true only after exec returns, so a failure in preparing, binding or inserting ends
    // in the same fallback.
    bool written = false;
    try {
        db::Query query;
        query.setDatabaseName(MainDatabaseName());
        query.setSql({
            QStringLiteral(" insert into ") + QString::fromUtf8(DbNames::tXtSysLog)
                + QStringLiteral(" (LogDate, LogTime, UserCode, UserName, Computer, SysType,"
                                 " LogPosition, LogContent, LogType)"),
            QStringLiteral(" values (:LogDate, :LogTime, :UserCode, :UserName, :Computer,"
                           " :SysType, :LogPosition, :LogContent, :LogType)"),
        });
        query.bind(QStringLiteral("LogDate"), FormatLogDate(QDateTime::currentDateTime()));
        query.bind(QStringLiteral("LogTime"), FormatLogTime(QDateTime::currentDateTime()));
        query.bind(QStringLiteral("UserCode"), LoginContext::UserCode());
        query.bind(QStringLiteral("UserName"), LoginContext::UserName());
        query.bind(QStringLiteral("Computer"), GetComputerNameText());
        query.bind(QStringLiteral("SysType"), sysType);
        query.bind(QStringLiteral("LogPosition"), position);
        query.bind(QStringLiteral("LogContent"), content);
        query.bind(QStringLiteral("LogType"), logType);
        query.exec();
        written = true;
    } catch (...) {
        // Whatever went wrong, the log reports it itself and the caller carries on.
    }
    // The fallback stands outside the try block for two reasons: the query is destroyed before the
    // message appears, and an exception from the log file reaches the caller instead of being
    // swallowed by the catch.
    if (written)
        return;
    MsgError(QStringLiteral("写日志出错！"));
    // The match is exact: a "P" entry ends with the message and leaves no trace in the file.
    if (logType == QLatin1String("E"))
        WriteErrorLogFile(sysType, position, content);
}

QString ErrorLogFilePath()
{
    return QDir(GetCurrentDirText()).filePath(QStringLiteral("zyError.Log"));
}

void AppendLogLine(QFile &file, const QString &line)
{
    // QFile refuses to open a file that is already open, and in WriteErrorLogFile each line after
    // the first arrives with it open.
    if (file.isOpen())
        file.close();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw fileError(file, "打开");
    const QByteArray bytes = toGbk(line) + "\r\n";
    // write may only fill a buffer; the flush makes a full disk show up here rather than go
    // unnoticed at close.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw fileError(file, "写入");
}

void WriteErrorLogFile(const QString &sysType, const QString &position, const QString &content)
{
    QFile file(ErrorLogFilePath()); // closed by its destructor on every path
    // Opening with WriteOnly alone empties a file, so this branch must stay limited to a missing
    // one.
    if (!file.exists()) {
        // A new log is the user's own (it holds the database's error texts); an existing one
        // keeps the mode it has.
        if (!file.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner))
            throw fileError(file, "创建");
        file.close();
    }
    // One clock reading serves both date and time, so an entry written around midnight cannot mix
    // two days.
    const QDateTime now = QDateTime::currentDateTime();
    AppendLogLine(file, QStringLiteral("系统：") + ModuleDisplayName(sysType));
    AppendLogLine(file,
                  QStringLiteral("时间：") + FormatLogDate(now) + QLatin1Char(' ')
                      + FormatLogTime(now));
    AppendLogLine(file,
                  QStringLiteral("操作：") + LoginContext::UserCode() + QLatin1Char('-')
                      + LoginContext::UserName());
    AppendLogLine(file, QStringLiteral("位置：") + position);
    // A lone CR divides label and content, so only one CR LF is added for both.
    AppendLogLine(file, QStringLiteral("原因：") + QLatin1Char('\r') + content);
    // The file is still open from the last append, so the blank line that closes the entry is
    // written directly: five appended lines and this one make six.
    if (file.write("\r\n", 2) != 2 || !file.flush())
        throw fileError(file, "写入");
    file.close();
}

const std::array<TSuiteModule, SuiteModuleCount> &SuiteModuleTable()
{
    return Modules;
}

QString ModuleDisplayName(const QString &code)
{
    // Both sides are upper-cased, so "kc" becomes "KC" and finds the row "Kc", giving 库存管理.
    const QString wanted = AsciiUpper(code);
    for (const TSuiteModule &module : Modules) {
        if (AsciiUpper(QString::fromUtf8(module.Code)) == wanted)
            return QString::fromUtf8(module.DisplayName);
    }
    // For an unknown code the log file shows the label with nothing after it.
    return {};
}
