/*
 * Checks how a server is chosen for each group by probing the loopback addresses, how the choice
 * is stored with its time under "ServerSelection" in local settings, and when it is reused. SetUp
 * publishes a minimal manifest at each group's path and, where /dev/shm is writable, moves the
 * runtime and app data folders into memory. Each test sets fault rules or stops addresses, writes
 * settings, calls SelectServersAutomatically and checks the preferred server, the stored keys, the
 * request count or the returned report. Host pacing is reset before runs whose probes would
 * otherwise wait for turns left by earlier probes.
 */
#include "LoopbackServerTest.h"
#include "ManualClock.h"
#include "TestFiles.h"
#include "downloads/HostPacing.h"
#include "servers/ServerSelection.h"
#include "servers/ServerTable.h"
#include "shell/LocalSettingsUnit.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <optional>
#include <thread>

namespace {

class ServerSelectionTest : public LoopbackServerTest {
protected:
    void SetUp() override
    {
        LoopbackServerTest::SetUp();
        // A probe's time includes flushing its temporary file; on a busy disk that flush could
        // outweigh the delays the tests set up, so the probes' files and the log go to memory
        // where the system has a memory file system.
        if (QFileInfo(QStringLiteral("/dev/shm")).isWritable()) {
            FMemoryFolder.emplace(QStringLiteral("/dev/shm/qelbix-selection-XXXXXX"));
            ASSERT_TRUE(FMemoryFolder->isValid());
            FRuntime.Set(QFile::encodeName(FMemoryFolder->path()));
            FMemoryAppData.Set(QFile::encodeName(FMemoryFolder->filePath(QStringLiteral("appdata"))));
        }
        Settings = std::make_unique<TLocalSettings>(Local("Settings/updaterConfig.xml"));
        // One manifest per group: group 0 probes "/updater.xml", group 1
        // "/update/xbt/updater.xml".
        Publish("/updater.xml", "<Config><Products/></Config>");
        Publish("/update/xbt/updater.xml", "<PROJECTS/>");
    }
    // Server 3 serves an old scripts manifest.
    void MakeServer3Stale()
    {
        TFaultRule stale;
        stale.UseBody = true;
        // The body differs from the published manifest, so S3's probe finds content other than the
        // one Scripts serves.
        stale.Body = "<Config><Products><Product name=\"old\"/></Products></Config>";
        Server->SetRule(S3, "/mirror/updater.xml", stale);
    }
    static TFaultRule Slow()
    {
        TFaultRule slow;
        // 500 ms delay on the probe's answer.
        slow.DelayMs = 500;
        return slow;
    }
    std::unique_ptr<TLocalSettings> Settings;

private:
    std::optional<QTemporaryDir> FMemoryFolder;  // mode 0700 as QTemporaryDir makes it
    ScopedEnvironment FRuntime{"XDG_RUNTIME_DIR"};
    ScopedEnvironment FMemoryAppData{"LOCALAPPDATA"};
};

TEST_F(ServerSelectionTest, FastestServerWithServer1sContentWins)
{
    // The scripts group alone (the bot group's choice is fresh): Server 3 answers at once but
    // serves an old manifest; Server 1 is slower than Server 2.
    MakeServer3Stale();
    Server->SetRule(Scripts, "/updater.xml", Slow());
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    // Group 1's choice is stored with the current time, so it is fresh and only group 0 probes.
    Settings->WriteInteger("ServerSelection", "1Server", 2);
    Settings->WriteInteger("ServerSelection", "1Checked", static_cast<int>(before));
    SelectServersAutomatically(*Settings);
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    EXPECT_EQ(Servers().PreferredServer(Scripts), S2);
    EXPECT_EQ(Settings->ReadInteger("ServerSelection", "0Server", -1), 1);
    EXPECT_GE(Settings->ReadInteger("ServerSelection", "0Checked", 0), before);
    EXPECT_LE(Settings->ReadInteger("ServerSelection", "0Checked", 0), after);
    // Three requests: one probe per server of group 0.
    EXPECT_EQ(Server->Requests().size(), 3);

    // The bot group alone, while other requests hold Server 2's and 3's next turns for 1.5 s: the
    // wait for the turn counts, so the bot's own Server 1 wins although its answer takes 300 ms.
    struct TOtherRequest final : TPacedRequester {
        bool CancellationRequested() const override { return false; }
    } other;
    // Clears the turns the first selection's probes left, so only the turns taken below count.
    ResetHostPacing();
    TFaultRule botSlow;
    botSlow.DelayMs = 300;
    Server->SetRule(Bot, "/update/xbt/updater.xml", botSlow);
    // A checked time of 0 makes group 1's stored choice stale, so it probes this time.
    Settings->WriteInteger("ServerSelection", "1Checked", 0);
    WaitForHostTurn(S2, 1500, &other);
    WaitForHostTurn(S3, 1500, &other);
    SelectServersAutomatically(*Settings);
    EXPECT_EQ(Servers().PreferredServer(Bot), Bot);
    EXPECT_EQ(Settings->ReadInteger("ServerSelection", "1Server", -1), 0);
    // Three more probes for group 1, six requests in all.
    EXPECT_EQ(Server->Requests().size(), 6);
}

TEST_F(ServerSelectionTest, WithoutServer1AnyAnsweringServerQualifies)
{
    // Scripts' address stops answering, so the probes have no Server 1 content to compare against
    // and S3's stale manifest still qualifies.
    Server->StopAddress(Scripts);
    MakeServer3Stale();
    // S2 is slowed so the answering S3 is the fastest.
    Server->SetRule(S2, "/updater.xml", Slow());
    SelectServersAutomatically(*Settings);
    EXPECT_EQ(Servers().PreferredServer(Scripts), S3);
}

TEST_F(ServerSelectionTest, StoredChoiceIsUsedForLessThanADay)
{
    // Real ticks and sleeps, a fixed calendar time.
    const int64_t now = 1'800'000'000;
    // Ticks and sleeps stay real so probes and pacing still work, while the calendar time is fixed
    // so each stored age is exact.
    struct TFixedDateClock final : TClock {
        int64_t Now;
        explicit TFixedDateClock(int64_t value) : Now(value) {}
        uint64_t TickMs() override
        {
            using namespace std::chrono;
            return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
        }
        void SleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
        int64_t UnixSeconds() override { return Now; }
    } fixedDate(now);
    TScopedClockOverride useFixedDate(fixedDate);

    const struct {
        int64_t Age;
        bool Reused;
    } cases[] = {{0, true}, {86399, true}, {86400, false}, {-1, false}};
    for (const auto& c : cases) {
        // Every case starts from choice 0 with no requests and no pacing left over.
        Servers().ApplyServerChoice(0);
        Server->ClearRequests();
        ResetHostPacing();
        Settings->WriteInteger("ServerSelection", "0Server", 2);
        Settings->WriteInteger("ServerSelection", "0Checked", static_cast<int>(now - c.Age));
        Settings->WriteInteger("ServerSelection", "1Server", 2);
        Settings->WriteInteger("ServerSelection", "1Checked", static_cast<int>(now - c.Age));
        SelectServersAutomatically(*Settings);
        EXPECT_EQ(Server->Requests().isEmpty(), c.Reused) << "age " << c.Age;
        // A reused stored 2 yields S3 for the bot group; otherwise probing picks Bot.
        EXPECT_EQ(Servers().PreferredServer(Bot), c.Reused ? S3 : Bot) << "age " << c.Age;
    }
}

TEST_F(ServerSelectionTest, ManualChoiceNeedsNoProbing)
{
    // Only 2 is applied without probing; 7 and -1 leave the choice at 0 and the groups are probed.
    for (const int stored : {2, 7, -1}) {
        Servers().ApplyServerChoice(0);
        ResetHostPacing();
        Server->ClearRequests();
        Settings->WriteInteger("ServerSelection", "ManualServer", stored);
        Settings->WriteInteger("ServerSelection", "0Checked", 0);
        Settings->WriteInteger("ServerSelection", "1Checked", 0);
        SelectServersAutomatically(*Settings);
        EXPECT_EQ(Servers().ServerChoice(), stored == 2 ? 2 : 0);
        EXPECT_EQ(Server->Requests().isEmpty(), stored == 2) << stored;
    }
}

// The selection tells what it chose for each group and why: the probes' results, a stored choice,
// a choice for this run only (stored nowhere), probing on demand, and a group no server serves.
TEST_F(ServerSelectionTest, ReportSaysWhatWasChosenAndWhy)
{
    MakeServer3Stale();
    Server->StopAddress(S2);
    // With S2 stopped and S3 stale the three probes come back as answered, failed and out of date.
    const TServerSelectionReport probed = SelectServersAutomatically(*Settings);
    EXPECT_EQ(probed.Choice, 0);
    ASSERT_EQ(probed.Groups.size(), 2);
    const TGroupSelection& scripts = probed.Groups[0];
    EXPECT_EQ(scripts.Group, 0);
    EXPECT_EQ(scripts.Source, ssProbed);
    EXPECT_EQ(scripts.Server, 1);
    // The report's time is the one stored under "0Checked".
    EXPECT_EQ(scripts.ChosenAt, Settings->ReadInteger("ServerSelection", "0Checked", 0));
    ASSERT_EQ(scripts.Probes.size(), 3);
    const TProbeResult expected[] = {prAnswered, prFailed, prOutOfDate};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(scripts.Probes[i].Server, i + 1);
        EXPECT_EQ(scripts.Probes[i].Result, expected[i]) << "Server " << i + 1;
    }
    EXPECT_FALSE(scripts.Probes[1].Error.isEmpty());

    Server->ClearRequests();
    // A second call within the day reuses the stored choice without any request.
    const TServerSelectionReport stored = SelectServersAutomatically(*Settings);
    EXPECT_TRUE(Server->Requests().isEmpty());
    EXPECT_EQ(stored.Groups[0].Source, ssStored);
    EXPECT_EQ(stored.Groups[0].Server, 1);
    EXPECT_EQ(stored.Groups[0].ChosenAt, scripts.ChosenAt);
    EXPECT_TRUE(stored.Groups[0].Probes.isEmpty());

    // {3, false} applies server 3 to every group for this run without probing.
    const TServerSelectionReport manual = SelectServersAutomatically(*Settings, {3, false});
    EXPECT_TRUE(Server->Requests().isEmpty());
    EXPECT_EQ(manual.Choice, 3);
    EXPECT_EQ(Servers().ServerChoice(), 3);
    for (const TGroupSelection& group : manual.Groups)
        EXPECT_TRUE(group.Source == ssManual && group.Server == 3);
    EXPECT_EQ(Settings->ReadInteger("ServerSelection", "ManualServer", -5), -5) << "a choice for one run is not stored";

    Server->StopAddress(Scripts);
    Server->StopAddress(S3);
    ResetHostPacing();
    // {0, true} probes although the stored choice is fresh; with all three addresses stopped no
    // server answers.
    const TServerSelectionReport none = SelectServersAutomatically(*Settings, {0, true});
    EXPECT_FALSE(Server->Requests().isEmpty()) << "probed although the stored choice is fresh";
    EXPECT_EQ(none.Groups[0].Source, ssNone);
    EXPECT_EQ(none.Groups[0].Server, 0);
    EXPECT_EQ(none.Groups[0].Probes.size(), 3);
    EXPECT_EQ(Settings->ReadInteger("ServerSelection", "0Server", -1), 0) << "no winner stores nothing";
}

}  // namespace
