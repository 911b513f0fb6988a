#include "LoopbackServerTest.h"
#include "downloads/HostPacing.h"
#include "servers/ServerTable.h"

#include <QDeadlineTimer>
#include <QThread>

#include <memory>
#include <vector>

namespace {

class PacingTest : public LoopbackServerTest {
protected:
    // Starts the workers one after another, each once the one before has reached the host: it
    // waits in the host's queue or has had its turn.
    std::vector<std::unique_ptr<TFileDownload>> StartInOrder(const QString& host, int count, uint32_t intervalMs)
    {
        std::vector<std::unique_ptr<TFileDownload>> workers;
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("/p%1.dll").arg(i);
            const QString hash = Publish(name, QByteArray(100, char('a' + i)));
            auto worker = std::make_unique<TFileDownload>(host, name, Local(name.mid(1)), 8000, 100, hash);
            worker->RequestIntervalMs = intervalMs;
            worker->start();
            workers.push_back(std::move(worker));
            // The turns first: a worker that moves from the queue to its turn between the two
            // reads is missed, never counted twice.
            const QDeadlineTimer deadline(BoundMs);
            while (GrantedTurns(host).size() + WaitingAtHost(host) < i + 1 && !deadline.hasExpired())
                QThread::msleep(1);
            EXPECT_FALSE(deadline.hasExpired()) << "worker " << i << " never reached the host";
        }
        return workers;
    }
    static constexpr int BoundMs = 30000;
};

TEST_F(PacingTest, RequestsStartInQueueOrderAndAreSpacedPerHost)
{
    const struct {
        QString Host;
        uint32_t Interval;
        uint64_t MinimumGap;
    } cases[] = {{S2, 500, 500}, {Scripts, 500, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Host.toStdString());
        ResetHostPacing();
        Server->ClearRequests();
        Servers().ApplyServerChoice(0);  // the last fallback server would otherwise serve Server 1's requests
        auto workers = StartInOrder(c.Host, 4, c.Interval);
        for (auto& worker : workers) {
            ASSERT_TRUE(RunToEnd(*worker));
            EXPECT_EQ(worker->ErrorText, QString());
        }
        // The spacing is judged on the turns the pacing granted, by its own clock; arrival times at
        // the server also carry the machine's scheduling delays, so they show only the order and
        // that no request waited a whole interval more than it had to.
        const QList<THostTurn> turns = GrantedTurns(c.Host);
        const QList<TRecordedRequest> requests = Server->Requests();
        ASSERT_EQ(turns.size(), 4);
        ASSERT_EQ(requests.size(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(turns[i].Requester, workers[i].get()) << "turn out of queue order at " << i;
            EXPECT_TRUE(requests[i].Path == QStringLiteral("/p%1.dll").arg(i)) << "request out of order at " << i;
            EXPECT_EQ(requests[i].Address, c.Host);
            if (i > 0) {
                EXPECT_GE(turns[i].GrantedMs - turns[i - 1].GrantedMs, c.MinimumGap) << "turn " << i;
                EXPECT_LT(requests[i].ArrivedMs - requests[i - 1].ArrivedMs, c.MinimumGap + c.Interval) << "request " << i;
            }
        }
    }
}

TEST_F(PacingTest, StoppedWorkerLeavesTheQueueForTheOnesBehind)
{
    auto workers = StartInOrder(S2, 4, 1000);
    workers[2]->Terminate();
    ASSERT_TRUE(workers[2]->wait(QDeadlineTimer(BoundMs)));
    EXPECT_TRUE(workers[2]->Cancelled);
    EXPECT_EQ(workers[2]->ErrorText, QStringLiteral("Server 2: Download stopped"));
    for (int i : {0, 1, 3})
        ASSERT_TRUE(RunToEnd(*workers[i]));
    const QList<TRecordedRequest> requests = Server->Requests();
    ASSERT_EQ(requests.size(), 3) << "the stopped worker sent nothing";
    EXPECT_EQ(requests[2].Path, QStringLiteral("/p3.dll"));
    const QList<THostTurn> turns = GrantedTurns(S2);
    ASSERT_EQ(turns.size(), 3);
    EXPECT_EQ(turns[2].Requester, workers[3].get());
    EXPECT_GE(turns[2].GrantedMs - turns[1].GrantedMs, 1000u);
    EXPECT_LT(turns[2].GrantedMs - turns[1].GrantedMs, 2000u) << "the fourth moved up into the third's turn";
}

TEST_F(PacingTest, BlockedHostRefusesEveryQueuedWorker)
{
    // Turns a minute apart: the two behind the first are still waiting when the block comes.
    auto workers = StartInOrder(S2, 3, 60000);
    const QDeadlineTimer deadline(BoundMs);
    while (GrantedTurns(S2).isEmpty() && !deadline.hasExpired())
        QThread::msleep(1);
    RecordHostResult(S2, 503, true, 0);
    for (auto& worker : workers)
        ASSERT_TRUE(RunToEnd(*worker));
    // The first had its turn before the block; the others are refused wherever they stood.
    EXPECT_EQ(workers[0]->ErrorText, QString());
    for (int i : {1, 2}) {
        EXPECT_TRUE(workers[i]->ServerPaused);
        EXPECT_TRUE(workers[i]->ErrorText.contains(QStringLiteral("Server cooldown: wait 120 seconds")))
            << workers[i]->ErrorText.toStdString();
    }
}

}  // namespace
