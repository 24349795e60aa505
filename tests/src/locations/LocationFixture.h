#pragma once

#include "support/FakeTools.h"
#include "support/MessageBoxes.h"
#include "support/SystemFixture.h"

#include "entry/Application.h"
#include "entry/Exports.h"
#include "framework/GridPrinter.h"
#include "locations/HwGl.h"

#include "db/StoredProc.h"
#include "ui/TreeView.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace hwtest {

// Small location fixture:
//   01 一号库 (branch) > 0101 A区, 0102 B区 (leaves); 02 二号库 (leaf, empty); 03 三号库 (branch)
//   > 0301 C区 (its only child).
//   Departments 01 > 0101, 0102 and 02; user 0001 may see 01 and below only.
//   0101 holds P1/0101 3, P2/0101 7, P3/0102 8, P1/0101 12; 0102 holds P2/0101 1, P3/0102 5.
inline void fillFixture(zytest::TestDatabase &d)
{
    const QStringList statements = {
        "insert into tBmHw (HwCode, HwName, IsLast, Remark, HwArea, HwWeight) values "
        "('01','一号库','0','',100,5000),('0101','A区','1','靠门',12.5,800),"
        "('0102','B区','1','',20,1000),('02','二号库','1','',30,1200),"
        "('03','三号库','0','',40,900),('0301','C区','1','',10,100)",
        "insert into tBmDept (DepCode, DepName, IsLast, DepType) values "
        "('01','食品部','0','1'),('0101','饮料','1','1'),('0102','零食','1','1'),"
        "('02','日化部','1','1')",
        "insert into tXtRightDept (UserCode, DepCode) values ('0001','01  ')",
        "insert into tXtPlu (PluCode, PluName, BarCode, DepCode) values "
        "('P1','可乐','6900000000001','0101'),('P2','雪碧','6900000000002','0101'),"
        "('P3','薯片','6900000000003','0102'),('P4','牙膏','6900000000004','02'),"
        "('P5','橙汁','6900000000005','0101')",
        "insert into tXtKc (PluCode, DepCode) values ('P1','0101'),('P2','0101'),"
        "('P3','0102'),('P4','02'),('P5','0101')",
        "insert into tKcHwPlu (HwCode, PluCode, DepCode, SerialNo) values "
        "('0101','P1','0101',3),('0101','P2','0101',7),('0101','P3','0102',8),"
        "('0101','P1','0101',12),('0102','P2','0101',1),('0102','P3','0102',5)",
        "insert into tXtUserGrp (UGrpCode, UGrpName, IsForbid) values ('G1','库管','0')",
        "insert into tXtUserSub (UserCode, UGrpCode) values ('0001','G1')",
        "insert into tXtRightFunc (UGrpCode, FunCode, IsAccess, IsInsert, IsUpdate, IsDelete,"
        " IsQuery, IsPrint, IsConvert, IsCheck, IsExtend) values "
        "('G1','Kc0106','1','1','1','1','1','1','0','0','0')",
    };
    for (const QString &statement : statements)
        d.exec(statement);
}

// Rights of user 0001 on Kc0106, in the order IsAccess, IsInsert, IsUpdate, IsDelete, IsQuery,
// IsPrint ("111111"); funEx1 grants the extended function "1". Read at the next screen creation.
inline void setRights(zytest::TestDatabase &d, const QString &flags, bool funEx1 = false)
{
    const QStringList names
        = {"IsAccess", "IsInsert", "IsUpdate", "IsDelete", "IsQuery", "IsPrint"};
    QStringList sets;
    for (int i = 0; i < names.size(); ++i)
        sets << QString("%1 = '%2'").arg(names[i], flags.mid(i, 1));
    sets << QString("IsExtend = '%1'").arg(funEx1 ? 1 : 0);
    d.exec("update tXtRightFunc set " + sets.join(", ") + " where UGrpCode = 'G1'");
    d.exec("delete from tXtRightFuncEx");
    if (funEx1)
        d.exec("insert into tXtRightFuncEx (UGrpCode, FunCode, FunExCode) values "
               "('G1','Kc0106','1')");
}

using FakeTools = zytest::FakeTools;

using zytest::closeCalls;
using zytest::countClose;

// The statically linked system attached to a fresh database holding the fixture above.
class LocationTest : public zytest::SystemFixture
{
protected:
    void SetUp() override
    {
        zytest::SystemFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        fillFixture(database());
    }

    // A screen made by ShowHwGl, shown. Rights are read now.
    TfrmHwGl *showScreen(const std::function<void(TfrmHwGl *)> &beforeShow = {})
    {
        auto *screen = qobject_cast<TfrmHwGl *>(ShowHwGl(application(), &countClose));
        if (screen && beforeShow)
            beforeShow(screen);
        if (screen)
            screen->show();
        return screen;
    }

    static void select(TfrmHwGl *screen, const QString &code)
    {
        screen->ftvItem->selectNode(node(screen->ftvItem, code));
    }

    // The list as "HwCode/PluCode/DepCode/SerialNo" lines, in list order.
    static QStringList listRows(TfrmHwGl *screen)
    {
        QStringList out;
        db::DataSet *set = screen->spShowXcPlu;
        if (!set->isOpen())
            return out;
        for (int row = 0; row < set->recordCount(); ++row) {
            QStringList fields;
            for (const char *f : {"HwCode", "PluCode", "DepCode", "SerialNo"})
                fields << set->value(row, set->fieldIndex(f)).toString();
            out << fields.join('/');
        }
        return out;
    }
    // The stored rows of a location, "PluCode/DepCode/SerialNo" by serial number.
    QStringList storedRows(const QString &hwCode)
    {
        return database().rows("select PluCode, DepCode, SerialNo from tKcHwPlu where HwCode = '"
                               + hwCode + "' order by SerialNo, PluCode");
    }
    // The operation log as "SysType|LogPosition|LogContent|LogType|UserCode".
    QStringList logRows()
    {
        return database().rows("select SysType, LogPosition, LogContent, LogType, UserCode"
                               " from tXtSysLog order by LogId");
    }
};

// Runs work on the next visible top-level widget of type T once the event loop shows it (a
// modal dialog that the code under test opens).
template<typename T> void onNextWindow(const std::function<void(T *)> &work)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, work] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *t = qobject_cast<T *>(w); t && t->isVisible()) {
                timer->stop();
                timer->deleteLater();
                work(t);
                return;
            }
        }
    });
    timer->start();
}

// For one test's scope: the real print library by its path, and ZY_PRINT_TO_PDF naming pdf (a
// print then writes that file). Both are restored however the test ends, also when an
// assertion returns early.
class RealPrintToPdf
{
public:
    explicit RealPrintToPdf(const QString &pdf)
        : m_previousLibrary(TdbGridEhPrn::setLibraryFileName(
              QStringLiteral(ZY_BUILD_LIB_DIR "/libreportview.so")))
        , m_hadTarget(qEnvironmentVariableIsSet("ZY_PRINT_TO_PDF"))
        , m_previousTarget(qgetenv("ZY_PRINT_TO_PDF"))
    {
        qputenv("ZY_PRINT_TO_PDF", pdf.toUtf8());
    }
    ~RealPrintToPdf()
    {
        if (m_hadTarget)
            qputenv("ZY_PRINT_TO_PDF", m_previousTarget);
        else
            qunsetenv("ZY_PRINT_TO_PDF");
        TdbGridEhPrn::setLibraryFileName(m_previousLibrary);
    }
    RealPrintToPdf(const RealPrintToPdf &) = delete;
    RealPrintToPdf &operator=(const RealPrintToPdf &) = delete;

private:
    QString m_previousLibrary;
    bool m_hadTarget;
    QByteArray m_previousTarget;
};

} // namespace hwtest
