#pragma once

#include "support/FakeTools.h"
#include "support/MessageBoxes.h"
#include "support/SystemFixture.h"

#include "entry/Application.h"
#include "entry/Exports.h"
#include "stockcount/BatchSet.h"
#include "stockcount/SetYpDx.h"
#include "stockcount/YpDx.h"

#include "db/StoredProc.h"
#include "ui/TreeView.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace yptest {

// Departments: 01 食品部 (branch) > 0101 饮料, 0102 零食, 0103 外包 (type 4), 0104 烘焙 (type 3,
// no ties); 02 日化部 (leaf, no right); 03 散货部 (leaf). User 0001 has rights on 01 and 03.
//
// Items (code: type/IsCount/IsTotal/JyMode, department, tXtKcAuxInfor row):
//   stock-count: P01 可乐 0/1/1/1 0101 aux; P02 雪碧 2/0/1/1 0101 aux; P03 薯片 0/1/1/1 0102 aux;
//   refused: P1T 1/1/1/1, P3B 3/1/1/1, PLX 0/1/1/2, PNT 0/1/0/1 (quantities only), PNA 0/1/1/1
//   without aux; sales: S01 白糖 0/0/0/1 0101 aux, S02 大米 2/0/0/1 0101 aux, SLX 0/0/0/2,
//   S1T 1/0/0/1, S3B 3/0/0/1, SNA 0/0/0/1 without aux, S04 面粉 4/0/0/1 0101 aux.
// Ties: P01/0101 -> S01, P02/0101 -> S02, P03/0102 -> S01.
inline void fillFixture(zytest::TestDatabase &d)
{
    const QStringList statements = {
        "insert into tBmDept (DepCode, DepName, IsLast, DepType) values "
        "('01','食品部','0','1'),('0101','饮料','1','1'),('0102','零食','1','1'),"
        "('0103','外包','1','4'),('0104','烘焙','1','3'),('02','日化部','1','1'),"
        "('03','散货部','1','0')",
        "insert into tXtRightDept (UserCode, DepCode) values ('0001','01'),('0001',' 03 ')",
        "insert into tXtPlu (PluCode, PluName, PluType, IsCount, IsTotal, JyMode, DepCode) values "
        "('P01','可乐','0','1','1','1','0101'),('P02','雪碧','2','0','1','1','0101'),"
        "('P03','薯片','0','1','1','1','0102'),('P1T','总码','1','1','1','1','0101'),"
        "('P3B','礼包','3','1','1','1','0101'),('PLX','联销酒','0','1','1','2','0101'),"
        "('PNT','散称糖','0','1','0','1','0101'),('PNA','无辅助','0','1','1','1','0101'),"
        "('S01','白糖','0','0','0','1','0101'),('S02','大米','2','0','0','1','0101'),"
        "('SLX','联销米','0','0','0','2','0101'),('S1T','总码米','1','0','0','1','0101'),"
        "('S3B','米包','3','0','0','1','0101'),('SNA','无辅助米','0','0','0','1','0101'),"
        "('S04','面粉','4','0','0','1','0101')",
        "insert into tXtKcAuxInfor (PluCode, DepCode) values ('P01','0101'),('P02','0101'),"
        "('P03','0102'),('P1T','0101'),('P3B','0101'),('PLX','0101'),('PNT','0101'),"
        "('S01','0101'),('S02','0101'),('SLX','0101'),('S1T','0101'),('S3B','0101'),"
        "('S04','0102')",
        "insert into tKcYpDx (PdPluCode, DepCode, XsPluCode) values ('P01','0101','S01'),"
        "('P02','0101','S02'),('P03','0102','S01')",
    };
    for (const QString &statement : statements)
        d.exec(statement);
}

using FakeTools = zytest::FakeTools;

using zytest::closeCalls;
using zytest::countClose;

// The statically linked system attached to a fresh database holding the fixture above, with
// the scripted tools and every message box answered and recorded.
class StockCountTest : public zytest::SystemFixture
{
protected:
    void SetUp() override
    {
        zytest::SystemFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        fillFixture(database());
    }
    void TearDown() override
    {
        // Deferred deletions (closed screens) run while the system is still attached.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        zytest::SystemFixture::TearDown();
    }

    // A list screen made by ShowYpDx and shown; loads of its list are recorded.
    TfrmYpDx *showList()
    {
        auto *screen = qobject_cast<TfrmYpDx *>(ShowYpDx(application(), &countClose));
        if (!screen)
            return nullptr;
        QObject::connect(screen->spShowXcPlu, &db::DataSet::opened, screen, [this, screen] {
            const db::StoredProc *sp = screen->spShowXcPlu;
            loads << sp->param("@pDepCode").toString() + "|" + sp->param("@pWhereSql").toString()
                    + "|" + sp->param("@pOrderSql").toString();
        });
        screen->show();
        return screen;
    }

    static void select(TfrmYpDx *screen, const QString &code)
    {
        screen->ftvItem->selectNode(node(screen->ftvItem, code));
    }

    // The rows of a data set, the given fields joined by "/".
    static QStringList rowsOf(const db::DataSet *set, const QStringList &fields)
    {
        QStringList out;
        if (!set->isOpen())
            return out;
        for (int row = 0; row < set->recordCount(); ++row) {
            QStringList values;
            for (const QString &f : fields)
                values << set->value(row, set->fieldIndex(f)).toString();
            out << values.join('/');
        }
        return out;
    }
    static QStringList listRows(const TfrmYpDx *screen)
    {
        return rowsOf(screen->spShowXcPlu,
                      {"DepCode", "DepName", "PdPluCode", "PdPluName", "XsPluCode", "XsPluName"});
    }
    // The stored ties as "PdPluCode/DepCode/XsPluCode".
    QStringList storedTies()
    {
        return database().rows(
            "select PdPluCode, DepCode, XsPluCode from tKcYpDx order by DepCode, PdPluCode");
    }
    // The operation log as "SysType|LogPosition|LogContent|LogType".
    QStringList logRows()
    {
        return database().rows(
            "select SysType, LogPosition, LogContent, LogType from tXtSysLog order by LogId");
    }

    FakeTools tools;
    zytest::MessageBoxes boxes;
    QStringList loads; // "@pDepCode|@pWhereSql|@pOrderSql" of every load of the list
};

// Runs work on the next visible top-level widget of type T once the event loop shows it (a
// modal screen that the code under test opens). Gives up after a few seconds, so that a test
// whose dialog never shows fails instead of hanging.
template<typename T> void onNextWindow(const std::function<void(T *)> &work)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, work, ticks] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *t = qobject_cast<T *>(w); t && t->isVisible()) {
                timer->stop();
                timer->deleteLater();
                work(t);
                return;
            }
        }
        if (++*ticks > 1000) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// Makes the window active and puts the focus in widget, so that focus moves raise the enter and
// exit handlers as they would for a user.
inline void focusInto(QWidget *window, QWidget *widget)
{
    window->activateWindow();
    QApplication::setActiveWindow(window);
    widget->setFocus(Qt::OtherFocusReason);
}

} // namespace yptest
