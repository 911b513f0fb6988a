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
    // Starts the workers one after another, each once the previous one is queued at the host.
    std::vector<std::unique_ptr<TFileDownload>> StartInOrder(const QString& host, int count, uint32_t intervalMs)
    {
        std::vector<std::unique_ptr<TFileDownload>> workers;
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("/p%1.dll").arg(i);
            const QString hash = Publish(name, QByteArray(100, char('a' + i)));
            auto worker = std::make_unique<TFileDownload>(host, name, Local(name.mid(1)), 8000, 100, hash);
            worker->RequestIntervalMs = intervalMs;
            worker->start();
            QThread::msleep(30);  // enters the queue before the next one
            workers.push_back(std::move(worker));
        }
        return workers;
    }
};

TEST_F(PacingTest, RequestsStartInQueueOrderAndAreSpacedPerHost)
{
    const struct {
        QString Host;
        uint32_t Interval;
        uint64_t MinimumGap;
    } cases[] = {{S2, 500, 500}, {Scripts, 500, 1000}};
    for (const auto& c : cases) {
        Server->ClearRequests();
        Servers().ApplyServerChoice(0);  // the last fallback server would otherwise serve Server 1's requests
        auto workers = StartInOrder(c.Host, 4, c.Interval);
        for (auto& worker : workers) {
            ASSERT_TRUE(RunToEnd(*worker));
            EXPECT_EQ(worker->ErrorText, QString());
        }
        const QList<TRecordedRequest> requests = Server->Requests();
        ASSERT_EQ(requests.size(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(requests[i].Path == QStringLiteral("/p%1.dll").arg(i)) << "out of order at " << i;
            EXPECT_EQ(requests[i].Address, c.Host);
            if (i > 0) {
                // Arrival times jitter by a few milliseconds around the start times.
                EXPECT_GE(requests[i].ArrivedMs - requests[i - 1].ArrivedMs + 15, c.MinimumGap) << c.Host.toStdString();
                EXPECT_LE(requests[i].ArrivedMs - requests[i - 1].ArrivedMs, c.MinimumGap + 400) << c.Host.toStdString();
            }
        }
        ResetHostPacing();
    }
}

TEST_F(PacingTest, StoppedWorkerLeavesTheQueueForTheOnesBehind)
{
    auto workers = StartInOrder(S2, 4, 1000);
    workers[2]->Terminate();
    ASSERT_TRUE(workers[2]->wait(QDeadlineTimer(2000)));
    EXPECT_TRUE(workers[2]->Cancelled);
    EXPECT_EQ(workers[2]->ErrorText, QStringLiteral("Server 2: Download stopped"));
    for (int i : {0, 1, 3})
        ASSERT_TRUE(RunToEnd(*workers[i]));
    const QList<TRecordedRequest> requests = Server->Requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[2].Path, QStringLiteral("/p3.dll"));
    EXPECT_LT(requests[2].ArrivedMs - requests[1].ArrivedMs, 1400u) << "the fourth moved up into the third's turn";
}

TEST_F(PacingTest, BlockedHostRefusesEveryQueuedWorker)
{
    auto workers = StartInOrder(S2, 3, 1000);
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
