// zyloadtest's coordinator waits for its clients by their work, not by the clock: a client that
// keeps acting is waited for however long its rounds take; one that stops acting is ended.
#include "support/loadtest/LoadChecks.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(LoadWait, AClientAtWorkIsWaitedForAndAClientThatStoppedIsEnded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Client 0 acts every 0.3 s for about 3 s, twice the idle limit; client 1 acts once, then
    // hangs.
    const QStringList scripts = {
        "i=0; while [ $i -lt 10 ]; do i=$((i+1)); echo $i > \"$0/c0.beat\"; sleep 0.3; done",
        "echo 1 > \"$0/c1.beat\"; exec sleep 600",
    };
    std::vector<std::unique_ptr<QProcess>> clients;
    for (const QString &script : scripts) {
        auto p = std::make_unique<QProcess>();
        p->start("/bin/sh", {"-c", script, dir.path()});
        ASSERT_TRUE(p->waitForStarted());
        clients.push_back(std::move(p));
    }
    const QList<int> ended = loadtest::waitWhileWorking(clients, dir, 1500);
    EXPECT_EQ(ended, QList<int>({1}));
    EXPECT_EQ(clients[0]->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(clients[0]->exitCode(), 0);
    EXPECT_EQ(loadtest::beats(dir, 2), QList<int>({10, 1}));
    EXPECT_EQ(clients[1]->state(), QProcess::NotRunning);
}

} // namespace
