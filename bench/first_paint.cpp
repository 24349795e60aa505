// What the clerk sees first on the shown 货位管理 (off-screen platform, 1280x800): from selecting
// "<全部>" in the location tree to the first paint of the grid's viewport with rows, against the
// engine itself reading every value of the whole list statement. The list loads in chunks, so
// the first page is painted long before the last row is read. The data comes from the demo
// generator: 1,000,000 locations' items (ZY_BENCH_ROWS for fewer). On PostgreSQL the screen and
// the baselines run as a clerk's own role, its row security in force. One engine per run:
// ZY_TEST_ENGINE (sqlite by default).
#include "support/Clerk.h"
#include "support/Pairs.h"
#include "support/Process.h"
#include "support/RawEngine.h"

#include "database/lib/Schema.h"
#include "entry/Application.h"
#include "entry/Exports.h"
#include "locations/HwGl.h"
#include "support/MessageBoxes.h"
#include "support/SystemFixture.h"
#include "support/TestDatabase.h"

#include "db/StoredProc.h"
#include "os/Library.h"
#include "ui/DataGrid.h"
#include "ui/TreeView.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!message.contains(QLatin1String("propagateSizeHints")))
        qt_message_output(type, context, message);
}

using zybench::Step;

const QString kAll = QStringLiteral("<全部>");

void noClose() { }

struct World
{
    std::unique_ptr<zytest::LoginSetup> login;
    std::unique_ptr<zybench::Clerk> clerk; // PostgreSQL: the login user, under row security
    QString userCode = QStringLiteral("0001"); // the login user of the screen
    std::unique_ptr<zybench::RawEngine> raw;
    TfrmHwGl *hwgl = nullptr;
    QString smallLeaf; // a location of few rows, selected before each measured selection
    long allRows = 0;
};

World &world()
{
    static World w;
    return w;
}

int rows()
{
    // At a million rows unless ZY_BENCH_ROWS asks for fewer (quick runs while developing).
    const int asked = qEnvironmentVariableIntValue("ZY_BENCH_ROWS");
    return asked > 0 ? asked : 1000000;
}

// The location list's statement as the engine runs it for "<全部>", read raw in mode.
long rawList(zybench::ReadMode mode = zybench::ReadMode::WholeResult)
{
    return world().raw->readProcedure(QStringLiteral("dbo.sKcShowHwPlu"),
                                      {{QStringLiteral("pDepCode"), kAll},
                                       {QStringLiteral("pHwCode"), kAll},
                                       {QStringLiteral("pUserCode"), world().userCode}},
                                      {}, mode);
}

ui::TreeNode *treeNode(ui::TreeView *tree, const QString &code)
{
    for (ui::TreeNode *n : tree->allNodes()) {
        const QString text = ui::TreeView::nodeText(n);
        if (text == code || text.startsWith(code + QLatin1Char('-')))
            return n;
    }
    qFatal("no tree node %s", qPrintable(code));
}

// Runs the event loop until the list has every row.
void waitForList()
{
    db::DataSet *list = world().hwgl->spShowXcPlu;
    while (list->isLoading())
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// The first paint of the grid's viewport that shows rows of the "<全部>" list.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(TfrmHwGl *screen)
        : m_screen(screen)
    {
        screen->dgrdHead->view()->viewport()->installEventFilter(this);
    }
    void arm() { m_painted = false; }
    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_screen->spShowXcPlu->isOpen()
            && m_screen->spShowXcPlu->param(QStringLiteral("@pHwCode")).toString() == kAll
            && m_screen->dgrdHead->view()->model()->rowCount() > 0)
            m_painted = true;
        return false;
    }

private:
    TfrmHwGl *m_screen;
    bool m_painted = false;
};

void fill()
{
    World &w = world();
    zydb::DemoOptions options;
    options.items = rows();
    options.assignments = rows();
    options.ties = 0;
    options.password = QStringLiteral("bench-pass");
    options.passwordIterations = zydb::kMinimumPasswordIterations;
    std::fprintf(stderr, "demo data: %d assignments ...\n", options.assignments);
    zydb::demo(w.login->database().db(), options);
    if (w.login->database().db().engine() == db::Engine::Postgres) {
        w.clerk = std::make_unique<zybench::Clerk>(*w.login);
        w.userCode = w.clerk->userCode();
    }
    // The baselines read as the screen's login user does.
    w.raw = std::make_unique<zybench::RawEngine>(
        (w.clerk ? w.clerk->database() : w.login->database().db()).connection());
    const QStringList leaves = w.login->database().rows(
        "select HwCode || '|' || count(*) from tKcHwPlu group by HwCode order by count(*) desc");
    w.smallLeaf = leaves.last().section(QLatin1Char('|'), 0, 0);
    w.allRows = rawList();
}

void BM_hwgl_first_paint(benchmark::State &state)
{
    World &w = world();
    TfrmHwGl *s = w.hwgl;
    FirstPaint watch(s);
    // Before each side: the list of a small location, wholly loaded.
    const auto smallList = [s] {
        waitForList();
        s->ftvItem->selectNode(treeNode(s->ftvItem, world().smallLeaf));
        waitForList();
    };
    // The baseline: the faster of the engine's read modes (whole result, single rows).
    const std::vector<Step> baselines = zybench::readSteps(
        *w.raw, [](zybench::ReadMode mode) { return rawList(mode); }, smallList);
    const Step measured {[&] {
                             smallList();
                             watch.arm();
                         },
                         [&] {
                             s->ftvItem->selectNode(treeNode(s->ftvItem, kAll));
                             while (!watch.painted())
                                 QCoreApplication::processEvents();
                             return world().allRows;
                         }};
    zybench::runPairs(state, "hwgl_first_paint", 0.10, w.allRows, baselines, measured);
    // "<全部>" loaded to its end holds every row (the last pair may have ended on a baseline,
    // whose preparation left the small list shown).
    s->ftvItem->selectNode(treeNode(s->ftvItem, kAll));
    waitForList();
    if (s->spShowXcPlu->recordCount() != w.allRows)
        state.SkipWithError("the list did not end with every row");
}

bool registerCases()
{
    benchmark::RegisterBenchmark("hwgl_first_paint", BM_hwgl_first_paint)
        ->Iterations(zybench::benchPairs())
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    return zybench::selected({"hwgl_first_paint"});
}

} // namespace

int main(int argc, char **argv)
{
    zybench::prepareProcess();
    qInstallMessageHandler(quietHandler);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (zytest::TestDatabase::unavailable()) {
        std::fprintf(stderr, "engine %s not reachable\n", zybench::engineName().c_str());
        return 1;
    }
    if (!registerCases())
        return 0;
    zytest::MessageBoxes boxes;
    World &w = world();
    w.login = std::make_unique<zytest::LoginSetup>();
    fill();
    if (ModuleEntry(os::ProcessAttach) != 1)
        qFatal("attach failed: %s", ModuleEntryError());
    std::fprintf(stderr, "rows: list %ld, small location %s\n", w.allRows, qPrintable(w.smallLeaf));
    w.hwgl = qobject_cast<TfrmHwGl *>(ShowHwGl(CurrentApplication(), &noClose));
    if (!w.hwgl)
        qFatal("no location screen");
    w.hwgl->resize(1280, 800);
    w.hwgl->show();
    waitForList();
    benchmark::RunSpecifiedBenchmarks();
    const int over = zybench::printResults();
    for (const QString &text : boxes.texts())
        std::fprintf(stderr, "message box: %s\n", qPrintable(text));
    ModuleEntry(os::ProcessDetach);
    w.raw.reset();
    w.clerk.reset();
    w.login.reset();
    benchmark::Shutdown();
    if (!boxes.texts().isEmpty())
        return 3;
    return over > 0 ? 2 : 0;
}
