#include "WorkflowFixture.h"

#include "Crc32Forgery.h"
#include "ManualClock.h"
#include "MinisignTool.h"
#include "TestFiles.h"
#include "check/CheckWorkflow.h"
#include "check/FileHash.h"
#include "downloads/DownloadBatch.h"
#include "downloads/HostPacing.h"
#include "downloads/ParallelDownloads.h"
#include "downloads/ProductDownloads.h"
#include "downloads/TrackedDownload.h"
#include "servers/ManifestSignature.h"
#include "servers/ManifestSigningTimes.h"
#include "servers/Manifests.h"
#include "servers/ProductCatalogue.h"
#include "servers/ServerTable.h"
#include "shell/SettingKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString Product = QStringLiteral("Mistwood - Herb gathering");
const QString BotProduct = QString::fromLatin1(BotProductName);
const QStringList SignedManifests{"/updater.xml", "/update/xbt/updater.xml", "/kestrovanUpdater.xml",
                                  "/update/xbt/availability.xml"};
constexpr int64_t Signed2023 = 1700000000;

class TRecordingPanel final : public TTrackedDownloadView {
public:
    void SetCaption(const QString&) override {}
    void SetDetail(const QString&) override {}
    void SetPosition(int) override {}
    void Repaint() override {}
    void ProcessEvents() override {}
    bool StopRequested() const override { return false; }
};

// A catalogue on the loopback server whose manifests are signed with the minisign command, as a
// publisher signs them, and a deployment that pins the key (unless a test takes it away).
class SignedCatalogueTest : public WorkflowEngineTest {
protected:
    void SetUp() override
    {
        WorkflowEngineTest::SetUp();
        QDir().mkpath(Local(QStringLiteral("keys")));
        Keys = MinisignGenerate(Local(QStringLiteral("keys")), QStringLiteral("catalogue"));
        OtherKeys = MinisignGenerate(Local(QStringLiteral("keys")), QStringLiteral("stranger"));
        PinKey();
        WithSha256 = true;
    }

    void PinKey() { State->Deployment.SigningKeys = {ParseSigningKey(Keys.PublicKeyLine())}; }

    QString ContentPath(const QString& path) const { return Server->ContentRoot() + path; }

    // Signs a published file with the tool; the trusted comment carries the signing time and names
    // the file by its path on the server, as the publisher tool does.
    void Sign(const QString& path, int64_t signedAt, const TMinisignKeys* keys = nullptr)
    {
        MinisignSign(keys ? *keys : Keys, ContentPath(path), {"-t", QStringLiteral("timestamp:%1\tfile:%2\thashed").arg(signedAt).arg(path)});
    }

    // The tool's signature of these bytes, as a hostile mirror could take it from another manifest.
    QByteArray SignatureOf(const QByteArray& bytes, int64_t signedAt, const TMinisignKeys& keys)
    {
        WriteBytes(Local(QStringLiteral("other.xml")), bytes);
        MinisignSign(keys, Local(QStringLiteral("other.xml")), {"-t", QStringLiteral("timestamp:%1").arg(signedAt)});
        return ReadBytes(Local(QStringLiteral("other.xml.minisig")));
    }

    // The availability file with the bot project's file set, as the publisher writes it.
    void PublishAvailability(const QString& date)
    {
        pugi::xml_document bot;
        ParseManifest(QString::fromUtf8(ReadBytes(ContentPath(QStringLiteral("/update/xbt/updater.xml")))), bot);
        pugi::xml_document availability;
        pugi::xml_node project = availability.append_child("AVAILABILITY").append_child("PR0");
        project.append_attribute("availableLithuania") = date.toUtf8().constData();
        for (const pugi::xml_node child : FindBotProject(bot).children())
            project.append_copy(child);
        ASSERT_TRUE(availability.save_file(QFile::encodeName(ContentPath(QStringLiteral("/update/xbt/availability.xml"))).constData()));
    }

    // A script product, the bot with its executable and the availability date, each manifest
    // signed at the given time unless signedAt is 0.
    void PublishCatalogue(int64_t signedAt)
    {
        PublishScriptsManifest({ScriptProduct(Product, {{"herbs.dll", Content("herbs", 70000)}, {"data/herbs.db3", Content("db", 5000)}})});
        PublishBotManifest({{"engine.dll", Content("engine", 90000)},
                            {"data/items.db3", Content("items", 3000)},
                            {"Kestrovan.exe", Content("executable", 40000)}});
        PublishBotExecutable(QStringLiteral("Kestrovan.exe"), Content("executable", 40000));
        PublishAvailability(QStringLiteral("2026-12-01 10:00 (LT)"));
        if (signedAt > 0) {
            for (const QString& manifest : SignedManifests)
                Sign(manifest, signedAt);
        }
    }

    // Lists the products, then checks and downloads the script product and the bot, as a user
    // would pick them one after the other; every step must succeed.
    void CheckAndDownloadEverything()
    {
        TProductCatalogue(*State, View).LoadProductList(QStringLiteral("en"));
        ASSERT_EQ(State->Products.IndexOf(BotProduct), 0);
        ASSERT_EQ(State->Products.IndexOf(Product), 1);

        Select(Product);
        ASSERT_TRUE(TCheckWorkflow(*State, View).CheckScriptProduct(QStringLiteral("en"), Product));
        EXPECT_EQ(RowNames().size(), 2);
        TDownloadBatch batch(*State, View);
        ASSERT_TRUE(TProductDownloads(*State, View, batch).DownloadScriptProduct(QStringLiteral("en"), Product));
        EXPECT_EQ(ReadBytes(Installed(QStringLiteral("herbs.dll"))), Content("herbs", 70000));
        EXPECT_EQ(ReadBytes(Installed(QStringLiteral("data/herbs.db3"))), Content("db", 5000));

        Select(BotProduct, ptBot);
        ASSERT_TRUE(TCheckWorkflow(*State, View).CheckBotProduct(QStringLiteral("en"), BotProduct));
        EXPECT_EQ(RowNames().size(), 3);
        EXPECT_EQ(View.UpdateDate, QStringLiteral("2026-12-01 10:00 (LT)")) << "the availability file was used";
        ASSERT_TRUE(TProductDownloads(*State, View, batch).DownloadBotProduct(QStringLiteral("en"), BotProduct));
        EXPECT_EQ(ReadBytes(Installed(QStringLiteral("engine.dll"))), Content("engine", 90000));
        EXPECT_EQ(ReadBytes(Installed(QStringLiteral("Kestrovan.exe"))), Content("executable", 40000));
        EXPECT_TRUE(View.Errors.isEmpty()) << View.Errors.join(u'\n').toStdString();
    }

    // The addresses that were asked for the path.
    QStringList AddressesAskedFor(const QString& path) const
    {
        QStringList addresses;
        for (const TRecordedRequest& request : Server->Requests()) {
            if (request.Path == path || request.Path == QStringLiteral("/mirror") + path)
                addresses << request.Address;
        }
        return addresses;
    }

    QString SignedAtSetting(const QString& host, const QString& path) const
    {
        return Settings->ReadString(SettingKeys::ManifestSignaturesSection, SettingKeys::ManifestSignedAtKey(host, path), QString());
    }

    // A fetch of the scripts manifest as a new check would make it: nothing cached, no preferred
    // server, no pacing left from the last one.
    QString FetchScriptsManifestAgain()
    {
        State->Manifests.Clear();
        Servers().ApplyServerChoice(0);
        ResetHostPacing();
        Server->ClearRequests();
        View.Errors.clear();
        return State->Manifests.FetchManifest(Scripts, QStringLiteral("/updater.xml"));
    }

    ScopedManualClock Time;  // pacing waits and the manifest cache run on it
    TMinisignKeys Keys;
    TMinisignKeys OtherKeys;
};

// With the key pinned, the whole catalogue signed by the minisign command works for the product
// list, the checks and the downloads: every manifest's signature comes from the server that sent
// the manifest, and each manifest's signing time is recorded.
TEST_F(SignedCatalogueTest, SignedCatalogueWorksEndToEnd)
{
    PublishCatalogue(Signed2023);
    CheckAndDownloadEverything();

    for (const QString& manifest : SignedManifests) {
        const QStringList manifestFrom = AddressesAskedFor(manifest);
        ASSERT_FALSE(manifestFrom.isEmpty()) << manifest.toStdString();
        EXPECT_EQ(AddressesAskedFor(manifest + ".minisig"), manifestFrom) << manifest.toStdString();
    }
    EXPECT_EQ(AddressesAskedFor("/update/xbt/availability.xml.minisig"), QStringList{S2});
    EXPECT_EQ(SignedAtSetting(Scripts, "/updater.xml"), QString::number(Signed2023));
    EXPECT_EQ(SignedAtSetting(Bot, "/update/xbt/updater.xml"), QString::number(Signed2023));
    EXPECT_EQ(SignedAtSetting(Scripts, "/kestrovanUpdater.xml"), QString::number(Signed2023));
    EXPECT_EQ(SignedAtSetting(S2, "/update/xbt/availability.xml"), QString::number(Signed2023));
    EXPECT_TRUE(DiagnosticsLog().contains(QStringLiteral("signature host=Server 1 path=/updater.xml key=%1 signed_at=%2")
                                              .arg(ParseSigningKey(Keys.PublicKeyLine()).KeyIdText())
                                              .arg(Signed2023)));
}

// Without a key the same catalogue, unsigned, works as before, and no signature is ever asked
// for, not even where one lies on the server.
TEST_F(SignedCatalogueTest, WithoutAKeyTheUnsignedCatalogueWorksAndNoSignatureIsAsked)
{
    State->Deployment.SigningKeys.clear();
    PublishCatalogue(0);
    WriteBytes(ContentPath("/updater.xml.minisig"), "not a signature at all");
    CheckAndDownloadEverything();

    for (const TRecordedRequest& request : Server->Requests())
        EXPECT_FALSE(request.Path.endsWith(QLatin1String(".minisig"))) << request.Path.toStdString();
    EXPECT_FALSE(QString::fromUtf8(ReadBytes(SettingsFile())).contains(QLatin1String(SettingKeys::ManifestSignaturesSection)));
}

// A mirror that serves a changed manifest with the old signature, none at all, one of another key,
// another manifest with its own valid signature, or something too large for a signature is
// skipped: the manifest comes from the next server, and
// the log names why the first was refused. When no server has a valid signature the status line
// names each server's reason.
TEST_F(SignedCatalogueTest, AServerWithoutAValidSignatureIsSkippedForTheNextServer)
{
    PublishCatalogue(Signed2023);
    const QByteArray genuine = ReadBytes(ContentPath("/updater.xml"));
    const QByteArray signature = ReadBytes(ContentPath("/updater.xml.minisig"));
    QByteArray changed = genuine;
    changed.replace("herbs.dll", "evil0.dll");
    ASSERT_NE(changed, genuine);
    const auto body = [](const QByteArray& bytes) {
        TFaultRule rule;
        rule.UseBody = true;
        rule.Body = bytes;
        return rule;
    };
    TFaultRule notFound;
    notFound.Status = 404;
    TFaultRule cutShort;
    cutShort.CutAfter = 20;
    const QByteArray botManifest = ReadBytes(ContentPath("/update/xbt/updater.xml"));
    const QByteArray botSignature = ReadBytes(ContentPath("/update/xbt/updater.xml.minisig"));
    const struct {
        const char* Name;
        QString Path;  // on Server 1
        TFaultRule Rule;
        QString Reason;
        QByteArray Manifest = {};  // served by Server 1 in place of its "/updater.xml", when set
    } cases[] = {
        {"changed manifest, old signature", "/updater.xml", body(changed),
         "The manifest does not match its signature: it was changed after signing, or the signature belongs to another file."},
        {"no signature", "/updater.xml.minisig", notFound, "The manifest signature cannot be fetched: HTTP 404"},
        {"signature of another key", "/updater.xml.minisig", body(SignatureOf(genuine, Signed2023, OtherKeys)),
         QStringLiteral("The manifest is signed with key %1, which this installation does not trust (it trusts %2).")
             .arg(ParseSigningKey(OtherKeys.PublicKeyLine()).KeyIdText(), ParseSigningKey(Keys.PublicKeyLine()).KeyIdText())},
        {"signature larger than 4 KiB", "/updater.xml.minisig", body(signature + QByteArray(5000, '\n')),
         "The manifest signature is larger than 4 KiB, so it is no signature."},
        {"signature cut short", "/updater.xml.minisig", cutShort, "The manifest signature cannot be fetched: Incomplete download"},
        {"signature that is no signature", "/updater.xml.minisig", body("<html>Not found</html>"),
         "The manifest signature is not in the minisign format: its first line is not an untrusted comment."},
        {"the bot manifest with its own signature", "/updater.xml.minisig", body(botSignature),
         "The manifest does not match its signature: it was changed after signing, or the signature belongs to another file.",
         botManifest},
    };
    for (const auto& c : cases) {
        Server->ClearRules();
        Server->SetRule(Scripts, c.Path, c.Rule);
        if (!c.Manifest.isEmpty())
            Server->SetRule(Scripts, "/updater.xml", body(c.Manifest));
        EXPECT_EQ(FetchScriptsManifestAgain().toUtf8(), genuine) << c.Name;
        EXPECT_EQ(Servers().CurrentServerNumber(), 2) << c.Name;
        EXPECT_EQ(AddressesAskedFor("/updater.xml.minisig"), (QStringList{Scripts, S2})) << c.Name;
        EXPECT_TRUE(View.Errors.isEmpty()) << c.Name;
        EXPECT_TRUE(DiagnosticsLog().contains(QStringLiteral("failure host=Server 1 http=200 duration_ms=")))
            << c.Name;
        EXPECT_TRUE(DiagnosticsLog().contains(QStringLiteral(" error=") + c.Reason)) << c.Name;
    }

    // No server has the signature: nothing is accepted, and the status line says why per server.
    Server->ClearRules();
    QFile::remove(ContentPath("/updater.xml.minisig"));
    EXPECT_EQ(FetchScriptsManifestAgain(), QString());
    EXPECT_EQ(AddressesAskedFor("/updater.xml.minisig"), (QStringList{Scripts, S2, S3})) << "Server 3 below /mirror/";
    ASSERT_EQ(View.Errors.size(), 1);
    EXPECT_EQ(View.Errors[0], QStringLiteral("Status: error while checking for updates (Server 1: The manifest signature cannot be "
                                             "fetched: HTTP 404\r\nServer 2: The manifest signature cannot be fetched: HTTP 404\r\n"
                                             "Server 3: The manifest signature cannot be fetched: HTTP 404)"));

    // The availability file has no failover: with a signature of another key it is not used.
    Server->ClearRequests();
    WriteBytes(ContentPath("/update/xbt/availability.xml.minisig"),
               SignatureOf(ReadBytes(ContentPath("/update/xbt/availability.xml")), Signed2023, OtherKeys));
    pugi::xml_document bot;
    ParseManifest(QString::fromUtf8(ReadBytes(ContentPath("/update/xbt/updater.xml"))), bot);
    EXPECT_EQ(State->Manifests.CheckAvailability(FindBotProject(bot)), std::nullopt);
    EXPECT_EQ(AddressesAskedFor("/update/xbt/availability.xml.minisig"), QStringList{S2});
    Sign("/update/xbt/availability.xml", Signed2023);
    ResetHostPacing();
    EXPECT_EQ(State->Manifests.CheckAvailability(FindBotProject(bot)), std::optional<QString>(QStringLiteral("2026-12-01 10:00 (LT)")));
}

// The no-rollback rule: once a manifest signed at one time was accepted, an older signed manifest
// is refused from any server, also after the updater starts again (the time is in the settings);
// a mirror that replays it is skipped, the same manifest again passes and a newer one moves the
// time on.
TEST_F(SignedCatalogueTest, AnOlderSignedManifestIsRefusedAfterANewerOneWasAccepted)
{
    PublishCatalogue(Signed2023 + 100);
    const QByteArray newer = ReadBytes(ContentPath("/updater.xml"));
    const QByteArray newerSignature = ReadBytes(ContentPath("/updater.xml.minisig"));
    EXPECT_EQ(FetchScriptsManifestAgain().toUtf8(), newer);
    EXPECT_EQ(SignedAtSetting(Scripts, "/updater.xml"), QString::number(Signed2023 + 100));

    // The older manifest, validly signed by the same key, served by every server.
    QByteArray older = newer;
    older.replace("herbs.dll", "herbs.old");
    WriteBytes(ContentPath("/updater.xml"), older);
    Sign("/updater.xml", Signed2023);
    const QByteArray olderSignature = ReadBytes(ContentPath("/updater.xml.minisig"));
    EXPECT_EQ(FetchScriptsManifestAgain(), QString());
    ASSERT_EQ(View.Errors.size(), 1);
    const QString refused = QStringLiteral("The server sent an older signed manifest (signed 2023-11-14 22:13:20 UTC) than one "
                                           "already accepted (signed 2023-11-14 22:15:00 UTC); it is refused so that no update "
                                           "can be rolled back.");
    EXPECT_EQ(View.Errors[0], QStringLiteral("Status: error while checking for updates (Server 1: %1\r\nServer 2: %1\r\nServer 3: %1)")
                                  .arg(refused));
    EXPECT_EQ(SignedAtSetting(Scripts, "/updater.xml"), QString::number(Signed2023 + 100));

    // Started again with the same settings: still refused.
    Settings = std::make_unique<TLocalSettings>(SettingsFile());
    State->Config = Settings.get();
    EXPECT_EQ(TManifestSigningTimes(*Settings).MinimumTime(Scripts, "/updater.xml"), Signed2023 + 100);
    EXPECT_EQ(FetchScriptsManifestAgain(), QString());

    // Only Server 1 replays the older manifest: Server 2 has the newer one, the same as accepted.
    WriteBytes(ContentPath("/updater.xml"), newer);
    WriteBytes(ContentPath("/updater.xml.minisig"), newerSignature);
    TFaultRule replay;
    replay.UseBody = true;
    replay.Body = older;
    Server->SetRule(Scripts, "/updater.xml", replay);
    replay.Body = olderSignature;
    Server->SetRule(Scripts, "/updater.xml.minisig", replay);
    EXPECT_EQ(FetchScriptsManifestAgain().toUtf8(), newer);
    EXPECT_EQ(Servers().CurrentServerNumber(), 2);
    EXPECT_TRUE(View.Errors.isEmpty());

    // A newer manifest is accepted and moves the time on.
    Server->ClearRules();
    Sign("/updater.xml", Signed2023 + 200);
    EXPECT_EQ(FetchScriptsManifestAgain().toUtf8(), newer);
    EXPECT_EQ(SignedAtSetting(Scripts, "/updater.xml"), QString::number(Signed2023 + 200));
}

// Anyone who answers for a server can make a file of the same size and CRC-32 as the one the
// manifest names. With the key pinned its SHA-256 gives it away: the file is refused and the
// installed one stays, or it comes from the next server when that one has the right file. Without
// a key the CRC-32 alone decides, as it always did.
TEST_F(SignedCatalogueTest, AFileWithTheSameSizeAndCrc32IsRefusedByItsSha256)
{
    PublishCatalogue(Signed2023);
    const QString url = QStringLiteral("/scripts/mistwood---herb-gathering/herbs.dll");
    const QByteArray genuine = ReadBytes(ContentPath(url));
    QByteArray evil = Content("evil", static_cast<int>(genuine.size()));
    evil = WithForcedCrc32(evil, 64, UpdateCrc32(0, genuine.constData(), static_cast<size_t>(genuine.size())));
    ASSERT_EQ(evil.size(), genuine.size());
    ASSERT_NE(evil, genuine);
    const QString shaRefused = QStringLiteral("The file does not match the SHA-256 of the signed manifest");
    TFaultRule serveEvil;
    serveEvil.UseBody = true;
    serveEvil.Body = evil;

    const struct {
        const char* Name;
        bool KeyPinned;
        QStringList EvilFrom;  // addresses that serve the forged file
        bool Succeeds;
        QByteArray Installed;
    } cases[] = {
        {"every server forged", true, {Scripts, S2, S3}, false, "installed before"},
        {"only Server 1 forged", true, {Scripts}, true, genuine},
        {"no key, every server forged", false, {Scripts, S2, S3}, true, evil},
    };
    for (const auto& c : cases) {
        if (c.KeyPinned)
            PinKey();
        else
            State->Deployment.SigningKeys.clear();
        Server->ClearRules();
        for (const QString& address : c.EvilFrom)
            Server->SetRule(address, address == S3 ? QStringLiteral("/mirror") + url : url, serveEvil);
        Install("herbs.dll", "installed before");
        Install("data/herbs.db3", Content("db", 5000));
        State->Manifests.Clear();
        ResetHostPacing();
        Servers().ApplyServerChoice(0);
        View.Messages.clear();
        Select(Product);
        ASSERT_TRUE(TCheckWorkflow(*State, View).CheckScriptProduct(QStringLiteral("en"), Product)) << c.Name;
        ASSERT_EQ(RowNames(), QStringList{"herbs.dll"}) << c.Name;

        TDownloadBatch batch(*State, View);
        EXPECT_EQ(TProductDownloads(*State, View, batch).DownloadScriptProduct(QStringLiteral("en"), Product), c.Succeeds) << c.Name;
        EXPECT_EQ(ReadBytes(Installed(QStringLiteral("herbs.dll"))), c.Installed) << c.Name;
        EXPECT_FALSE(QFile::exists(Installed(QStringLiteral("herbs.dll.download-part")))) << c.Name;
        if (!c.Succeeds) {
            ASSERT_EQ(View.Messages.size(), 1) << c.Name;
            EXPECT_EQ(View.Messages[0].Text,
                      QStringLiteral("herbs.dll: Server 1: %1\r\nServer 2: %1\r\nServer 3: %1").arg(shaRefused)) << c.Name;
        }
    }

    // The tracked download (the self-update's) checks the SHA-256 its caller gives.
    PinKey();
    Server->ClearRules();
    Server->SetRule({}, url, serveEvil);
    Server->SetRule({}, QStringLiteral("/mirror") + url, serveEvil);
    ResetHostPacing();
    const QString hash = HashText(static_cast<int32_t>(UpdateCrc32(0, genuine.constData(), static_cast<size_t>(genuine.size()))));
    const TTrackedEntry entry{url, QString::number(genuine.size()), hash, Sha256Of(genuine)};
    TRecordingPanel panel;
    try {
        DownloadTrackedFile(entry, Installed(QStringLiteral("tracked.dll")), panel);
        ADD_FAILURE() << "the forged file was accepted";
    } catch (const Exception& error) {
        EXPECT_TRUE(error.Message().startsWith(QStringLiteral("Server 1: ") + shaRefused)) << error.Message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(Installed(QStringLiteral("tracked.dll"))));
    Server->ClearRules();
    ResetHostPacing();
    EXPECT_TRUE(DownloadTrackedFile(entry, Installed(QStringLiteral("tracked.dll")), panel));
    EXPECT_EQ(ReadBytes(Installed(QStringLiteral("tracked.dll"))), genuine);
}

// The full ZIP of a signed catalogue: the archive must match the product's "zipSha256" as well.
// A forged archive whose size and CRC-32 match, and whose entries match theirs (stored, so the
// forged entry's bytes keep the archive's CRC-32), is refused before any pass runs and nothing is
// installed; without a key the passes take it, as the CRC-32 alone always decided.
TEST_F(SignedCatalogueTest, TheFullZipOfASignedCatalogueIsCheckedByItsSha256)
{
    const auto crc = [](const QByteArray& bytes) { return UpdateCrc32(0, bytes.constData(), static_cast<size_t>(bytes.size())); };
    const QList<TTestFile> files{{"herbs.dll", Content("herbs", 70000)}, {"data/herbs.db3", Content("db", 5000)}};
    const auto stored = [](QList<TZipMember>& members) {
        for (TZipMember& member : members)
            member.Stored = true;
    };
    PublishScriptsManifest({BundleProduct(Product, files, stored)});
    Sign("/updater.xml", Signed2023);
    ASSERT_TRUE(QString::fromUtf8(ReadBytes(ContentPath("/updater.xml"))).contains(QStringLiteral("zipSha256=")));
    const QString url = BundleUrl(Product);
    const QByteArray genuine = ReadBytes(ContentPath(url));

    const QByteArray evilDll = WithForcedCrc32(Content("evil", 70000), 64, crc(files[0].Bytes));
    BuildZip(Local(QStringLiteral("forged.zip")), {{"herbs.dll", evilDll, true}, {"data/herbs.db3", files[1].Bytes, true}});
    const QByteArray forged = ReadBytes(Local(QStringLiteral("forged.zip")));
    ASSERT_EQ(forged.size(), genuine.size());
    ASSERT_EQ(crc(forged), crc(genuine));
    ASSERT_NE(forged, genuine);
    TFaultRule serveForged;
    serveForged.UseBody = true;
    serveForged.Body = forged;
    const QString shaRefused = QStringLiteral("The file does not match the SHA-256 of the signed manifest");

    const struct {
        const char* Name;
        bool KeyPinned;
        bool Forged;  // on every server
        bool Succeeds;
        QByteArray Installed;
    } cases[] = {
        {"genuine archive", true, false, true, files[0].Bytes},
        {"forged archive", true, true, false, "installed before"},
        {"forged archive, no key", false, true, true, evilDll},
    };
    for (const auto& c : cases) {
        if (c.KeyPinned)
            PinKey();
        else
            State->Deployment.SigningKeys.clear();
        Server->ClearRules();
        Server->ClearRequests();
        if (c.Forged) {
            for (const QString& address : {Scripts, S2, S3})
                Server->SetRule(address, address == S3 ? QStringLiteral("/mirror") + url : url, serveForged);
        }
        Install("herbs.dll", "installed before");
        QFile::remove(Installed(QStringLiteral("data/herbs.db3")));
        State->Manifests.Clear();
        ResetHostPacing();
        Servers().ApplyServerChoice(0);
        View.Messages.clear();
        View.Statuses.clear();
        Select(Product);
        ASSERT_TRUE(TCheckWorkflow(*State, View).CheckScriptProduct(QStringLiteral("en"), Product)) << c.Name;
        View.WantBundle = true;
        TDownloadBatch batch(*State, View);
        EXPECT_EQ(TProductDownloads(*State, View, batch).DownloadScriptProduct(QStringLiteral("en"), Product), c.Succeeds) << c.Name;

        EXPECT_EQ(ReadBytes(Installed(QStringLiteral("herbs.dll"))), c.Installed) << c.Name;
        EXPECT_EQ(QFile::exists(Installed(QStringLiteral("data/herbs.db3"))), c.Succeeds) << c.Name;
        EXPECT_TRUE(CacheEntries().isEmpty()) << c.Name;
        EXPECT_EQ(Server->RequestsFor(url).size() + Server->RequestsFor(QStringLiteral("/mirror") + url).size(), c.Succeeds ? 1 : 3)
            << c.Name;
        if (!c.Succeeds) {
            ASSERT_EQ(View.Messages.size(), 1) << c.Name;
            EXPECT_EQ(View.Messages[0].Text, QStringLiteral("Server 1: %1\r\nServer 2: %1\r\nServer 3: %1").arg(shaRefused)) << c.Name;
            EXPECT_TRUE(View.Statuses.filter(QStringLiteral("Extracting")).isEmpty()) << "no pass ran";
            EXPECT_EQ(View.Errors.value(View.Errors.size() - 1), QStringLiteral("Full ZIP download failed")) << c.Name;
        }
    }
}

// A resumed archive is hashed from its first byte: forged bytes kept from an earlier attempt make
// the whole file fail its SHA-256 even though the size and CRC-32 match. They are deleted, so the
// next attempt fetches the file whole.
TEST_F(SignedCatalogueTest, TheKeptBytesOfAResumedArchiveCountForItsSha256)
{
    QByteArray genuine = Content("archive", 300000);
    const QString hash = Publish(QStringLiteral("/zip/pack.zip"), genuine);
    QByteArray forged = genuine;
    forged.replace(0, 9, "EVIL-CODE");
    forged = WithForcedCrc32(forged, 16, UpdateCrc32(0, genuine.constData(), static_cast<size_t>(genuine.size())));
    ASSERT_NE(forged.left(20000), genuine.left(20000));
    ASSERT_EQ(forged.mid(20000), genuine.mid(20000));
    WriteBytes(Local(QStringLiteral("pack.zip.download-part")), forged.left(20000));

    const auto download = [&] {
        auto worker = std::make_unique<TFileDownload>(Scripts, QStringLiteral("/zip/pack.zip"), Local(QStringLiteral("pack.zip")), 8000,
                                                      genuine.size(), hash);
        worker->SetRequiredSha256(Sha256Of(genuine));
        EXPECT_TRUE(RunToEnd(*worker));
        return worker;
    };
    EXPECT_EQ(download()->ErrorText, QStringLiteral("Server 1: The file does not match the SHA-256 of the signed manifest"));
    EXPECT_FALSE(QFile::exists(Local(QStringLiteral("pack.zip"))));
    EXPECT_FALSE(QFile::exists(Local(QStringLiteral("pack.zip.download-part")))) << "the forged bytes were deleted";

    ResetHostPacing();
    EXPECT_EQ(download()->ErrorText, QString());
    EXPECT_EQ(ReadBytes(Local(QStringLiteral("pack.zip"))), genuine);
    const QList<TRecordedRequest> requests = Server->RequestsFor(QStringLiteral("/zip/pack.zip"));
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].Headers.value("range"), QStringLiteral("bytes=20000-"));
    EXPECT_FALSE(requests[1].Headers.contains("range"));
}

}  // namespace
