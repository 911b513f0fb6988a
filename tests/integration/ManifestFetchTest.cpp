/*
 * Integration tests for the manifest fetcher, run against a loopback server that can publish files
 * and apply fault rules per host and path. Each test publishes content, optionally holds, drips or
 * stops the server, then calls FetchManifest or CheckAvailability. It checks the returned text,
 * the server's request log and the error messages gathered by the fixture's sink. Tests that
 * depend on cache windows use ScopedManualClock, so time moves only through Advance.
 */
#include "LoopbackServerTest.h"
#include "ManualClock.h"
#include "servers/ManifestFetcher.h"
#include "servers/Manifests.h"
#include "servers/ServerTable.h"
#include "shell/Diagnostics.h"
#include "TestFiles.h"

#include <QTimer>

namespace {

class ManifestFetchTest : public LoopbackServerTest {
protected:
    TManifestFetcher Fetcher;
    QStringList Errors;
    void SetUp() override
    {
        LoopbackServerTest::SetUp();
        // The sink joins message and detail without a separator, so each entry in Errors is one
        // complete string, as the expected texts below show.
        Fetcher.SetErrorSink([this](const QString& message, const QString& detail) { Errors << message + detail; });
    }
};

TEST_F(ManifestFetchTest, CachesForThirtySecondsByHostAndPath)
{
    ScopedManualClock time;
    Publish("/updater.xml", "<Config><Products/></Config>");
    EXPECT_EQ(Fetcher.FetchManifest(Scripts, "/updater.xml"), QStringLiteral("<Config><Products/></Config>"));
    time.Clock.Advance(29000);
    Publish("/updater.xml", "<Config><Products><Product name=\"new\"/></Products></Config>");
    // At 29000 ms the cached text still comes back, though the file has changed and the host is
    // upper-cased, so the cache key ignores host case; the server saw just one request.
    EXPECT_EQ(Fetcher.FetchManifest(Scripts.toUpper(), "/updater.xml"), QStringLiteral("<Config><Products/></Config>"));
    EXPECT_EQ(Server->RequestsFor("/updater.xml").size(), 1);
    // The total now reaches 30000 ms, which ends the cache window, so the next fetch downloads
    // again and sees the new product.
    time.Clock.Advance(1000);
    EXPECT_TRUE(Fetcher.FetchManifest(Scripts, "/updater.xml").contains(QStringLiteral("new")));
    EXPECT_EQ(Server->RequestsFor("/updater.xml").size(), 2);
    EXPECT_TRUE(Errors.isEmpty());
}

TEST_F(ManifestFetchTest, FailedFetchReportsOnceAndStaysEmptyForThirtySeconds)
{
    ScopedManualClock time;
    // Nothing is published at this path, so all three servers answer 404, and the single report
    // lists each server's status separated by CRLF.
    EXPECT_EQ(Fetcher.FetchManifest(Bot, "/update/xbt/updater.xml"), QString());
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_EQ(Errors[0], QStringLiteral("Status: error while checking for updates (Server 1: HTTP 404\r\nServer 2: HTTP "
                                        "404\r\nServer 3: HTTP 404)"));
    const qsizetype requests = Server->Requests().size();
    Publish("/update/xbt/updater.xml", "<PROJECTS/>");
    time.Clock.Advance(10000);
    EXPECT_EQ(Fetcher.FetchManifest(Bot, "/update/xbt/updater.xml"), QString());
    // The file exists now, but 10000 ms is inside the 30 s window, so the cached failure is
    // returned without a request and without a second report.
    EXPECT_EQ(Server->Requests().size(), requests) << "no new download within 30 s";
    EXPECT_EQ(Errors.size(), 1);
}

TEST_F(ManifestFetchTest, DecodesCodePage1251AndDropsTheByteOrderMark)
{
    // The leading three bytes are the UTF-8 byte order mark, which must not appear in the result.
    Publish("/kestrovanUpdater.xml", "\xEF\xBB\xBF<Config><Kestrovan/></Config>");
    EXPECT_EQ(Fetcher.FetchManifest(Scripts, "/kestrovanUpdater.xml"), QStringLiteral("<Config><Kestrovan/></Config>"));
    // The attribute bytes are single-byte code page 1251 text; the expected string shows they are
    // decoded as that code page, not as UTF-8.
    Publish("/updater.xml", "<Config name=\"\xCF\xF0\xE8\xE2\xE5\xF2\"><Products/></Config>");
    EXPECT_EQ(Fetcher.FetchManifest(Scripts, "/updater.xml"), QStringLiteral("<Config name=\"Привет\"><Products/></Config>"));
}

TEST_F(ManifestFetchTest, NestedFetchWhileWaitingGetsNothing)
{
    Publish("/updater.xml", "<Config><Products/></Config>");
    // The answer waits until the nested fetch has run, so the outer fetch is still waiting then
    // however the machine schedules the two.
    TFaultRule held;
    held.Held = true;
    Server->SetRule(Scripts, "/updater.xml", held);
    QString nested = QStringLiteral("not called");
    // A zero-delay timer runs only once the outer fetch's wait handles events; the nested call
    // then finds a fetch already in progress and gets an empty string before the held answer is
    // released.
    QTimer::singleShot(0, [&] {
        nested = Fetcher.FetchManifest(Scripts, "/other.xml");
        Server->ReleaseHeld();
    });
    EXPECT_FALSE(Fetcher.FetchManifest(Scripts, "/updater.xml").isEmpty());
    EXPECT_EQ(nested, QString()) << "the window kept handling events, and the nested fetch got nothing";
    EXPECT_FALSE(Fetcher.Fetching());
}

TEST_F(ManifestFetchTest, AvailabilityDateNeedsTheSameFileSet)
{
    const QByteArray bot = R"xml(<PROJECTS><PR0><PName Value="Kestrovan(en)"/>
        <FILE1 UrlName="a.dll" SaveName="{AppDir}/a.dll" Size="10" Hash="5"/></PR0></PROJECTS>)xml";
    pugi::xml_document botManifest;
    ParseManifest(QString::fromUtf8(bot), botManifest);
    const pugi::xml_node project = FindBotProject(botManifest);
    ASSERT_TRUE(project);

    Publish("/update/xbt/availability.xml", R"xml(<A><X><PName Value="Other"/></X>
        <Y availableLithuania="2026-12-01 10:00 (LT)"><PName Value="Kestrovan(en)"/>
        <FILE UrlName="a.dll" SaveName="{AppDir}/a.dll" Size="10" Hash="5"/></Y></A>)xml");
    // Entry X has another project name and is skipped; Y matches the name and every file
    // attribute, so its date is returned. The request went to S2.
    EXPECT_EQ(Fetcher.CheckAvailability(project), std::optional<QString>(QStringLiteral("2026-12-01 10:00 (LT)")));
    EXPECT_EQ(Server->Requests().back().Address, S2);

    ResetHostPacing();
    Publish("/update/xbt/availability.xml", R"xml(<A><Y availableLithuania="2026-12-01"><PName Value="Kestrovan(en)"/>
        <FILE UrlName="a.dll" SaveName="{AppDir}/a.dll" Size="11" Hash="5"/></Y></A>)xml");
    // Size 11 against 10 makes the file sets differ, so no date is returned.
    EXPECT_EQ(Fetcher.CheckAvailability(project), std::nullopt);
    Server->StopAddress(S2);
    ResetHostPacing();
    // With S2 stopped, the check yields no date rather than an error.
    EXPECT_EQ(Fetcher.CheckAvailability(project), std::nullopt);
}

// A server may send a manifest of any size: past 8 MiB each server's answer is cut off with a clear
// error, and nothing of it is parsed or kept.
TEST_F(ManifestFetchTest, HostileManifestOf64MiBIsRefused)
{
    QByteArray hostile = "<Config><Products>";
    // (64 << 20) / 4 copies of the 4-byte element make 64 MiB of body.
    hostile += QByteArray("<a/>").repeated((64 << 20) / 4);
    hostile += "</Products></Config>";
    Publish("/updater.xml", hostile);
    hostile.clear();
    EXPECT_EQ(Fetcher.FetchManifest(Scripts, "/updater.xml"), QString());
    ASSERT_EQ(Errors.size(), 1);
    const QString refused = QStringLiteral("The server sent more than 8 MiB for a manifest");
    // The same refusal is recorded once for each of the three servers.
    EXPECT_EQ(Errors[0], QStringLiteral("Status: error while checking for updates (Server 1: %1\r\nServer 2: %1\r\nServer 3: %1)")
                             .arg(refused));
}

// A fetch can be ended while it waits, however slowly the server answers: it returns nothing,
// reports nothing and the next fetch asks again.
TEST_F(ManifestFetchTest, StopEndsAFetchWhileTheServerDrips)
{
    ScopedManualClock time;
    Publish("/updater.xml", "<Config><Products/></Config>" + QByteArray(2000, ' '));
    TFaultRule drip;
    // One byte every 100 ms would need more than 200 s for the file. Times = 1 limits the drip to
    // the first request, so the fetch after the stop gets the file at full speed.
    drip.DripBytes = 1;
    drip.DripIntervalMs = 100;
    drip.Times = 1;
    Server->SetRule(Scripts, "/updater.xml", drip);
    bool stopped = false;
    QTimer::singleShot(300, [&] {
        stopped = true;
        Fetcher.RequestStop();
    });
    // The stopped fetch returns empty and adds nothing to Errors.
    EXPECT_EQ(Fetcher.FetchManifest(Scripts, "/updater.xml"), QString());
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(Errors.isEmpty());
    EXPECT_FALSE(Fetcher.Fetching());
    ResetHostPacing();
    EXPECT_TRUE(Fetcher.FetchManifest(Scripts, "/updater.xml").startsWith(QStringLiteral("<Config>")));
}

// The availability file is waited for without handling events: a server that drips its answer
// cannot hold the window longer than the request's 3 seconds.
TEST_F(ManifestFetchTest, AvailabilityRequestEndsAtItsDeadline)
{
    const QByteArray bot = R"xml(<PROJECTS><PR0><PName Value="Kestrovan(en)"/>
        <FILE1 UrlName="a.dll" SaveName="{AppDir}/a.dll" Size="10" Hash="5"/></PR0></PROJECTS>)xml";
    pugi::xml_document botManifest;
    ParseManifest(QString::fromUtf8(bot), botManifest);
    Publish("/update/xbt/availability.xml", R"xml(<A><Y availableLithuania="2026-12-01"><PName Value="Kestrovan(en)"/>
        <FILE UrlName="a.dll" SaveName="{AppDir}/a.dll" Size="10" Hash="5"/></Y></A>)xml" + QByteArray(200, ' '));
    TFaultRule drip;  // about 18 seconds for the whole file, never silent for long
    drip.DripBytes = 4;
    drip.DripIntervalMs = 200;
    Server->SetRule(S2, "/update/xbt/availability.xml", drip);
    // The drip keeps data flowing, so only the 3000 ms request deadline ends the wait; the result
    // is no date, and the reason goes to the diagnostics log.
    EXPECT_EQ(Fetcher.CheckAvailability(FindBotProject(botManifest)), std::nullopt);
    const QByteArray log = ReadBytes(DiagnosticsLogPath());
    EXPECT_TRUE(log.contains("No complete answer within 3000 ms")) << log.constData();
}

}  // namespace
