/*
 * Holds the fixed list of the suite's modules and finds a display name by module code. The table
 * consists of constant text and is handed out by reference, so callers need not copy it and must
 * not expect it to change.
 */
#include "common/SuiteModules.h"

#include "common/TextUtils.h"

namespace {

// The number of rows must agree with SuiteModuleCount: a surplus row does not compile, while a
// lacking one would leave an entry of null pointers.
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

const std::array<TSuiteModule, SuiteModuleCount> &SuiteModuleTable()
{
    return Modules;
}

QString ModuleDisplayName(const QString &code)
{
    // Both sides are folded to upper case, so "kc" and "KC" find "Kc". The first match is
    // returned.
    const QString wanted = AsciiUpper(code);
    for (const TSuiteModule &module : Modules) {
        if (AsciiUpper(QString::fromUtf8(module.Code)) == wanted)
            return QString::fromUtf8(module.DisplayName);
    }
    return {};
}
