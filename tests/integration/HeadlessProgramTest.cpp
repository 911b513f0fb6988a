// The headless program qelbix-update, run as a user runs it: copied into an installation that a
// deployment.xml points at the loopback server, started as its own process, judged by its exit
// code, its output, the disk, the server's request log and the diagnostics log.
#include "HeadlessRun.h"
#include "TestFiles.h"
#include "WorkflowFixture.h"
#include "shell/Diagnostics.h"
#include "shell/LocalSettingsUnit.h"
#include "shell/UiLanguages.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

#include <QProcessEnvironment>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

const QString Mistwood = QStringLiteral("Mistwood - Herb gathering");
const QString MistwoodFolder = QStringLiteral("/scripts/mistwood-herb-gathering/");
const QString BotName = QStringLiteral("Kestrovan(en)");
const QString Busy = QStringLiteral("Another updater is working on this installation.");

class HeadlessProgramTest : public WorkflowFixture {
protected:
    void SetUp() override
    {
        WorkflowFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(InstallHeadlessProgram(InstallFolder(), Server->Port()));
        // Server 1 for every request, so that the request log tells which files were fetched.
        WriteBytes(SettingsFile(), "<config><products/><preferences>"
                                   "<setting section=\"ServerSelection\" name=\"ManualServer\" value=\"1\"/>"
                                   "</preferences></config>");
    }

    THeadlessRun Run(const QStringList& arguments) const { return RunHeadless(InstallFolder(), arguments); }

    // The demonstration catalogue of the demo script on the server, and an installation as the
    // demo makes it: the bot with engine.dll outdated and data/maps.bin missing, Mistwood with
    // mistwood.dll outdated and routes/forest.txt missing, Pellix current.
    void PublishDemoCatalogue()
    {
        QProcess publisher;
        publisher.start(QStringLiteral(PUBLISHER),
                        {"--demo", "--source", Local(QStringLiteral("source")), "--content", Server->ContentRoot()});
        ASSERT_TRUE(publisher.waitForFinished(60000));
        ASSERT_EQ(publisher.exitCode(), 0) << publisher.readAllStandardError().toStdString();
        for (const QString& product : {QStringLiteral("bot"), QStringLiteral("scripts/") + Mistwood,
                                       QStringLiteral("scripts/Pellix - Smart looting")}) {
            const QString from = Source(product);
            QDirIterator files(from, QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString relative = QDir(from).relativeFilePath(files.next());
                if (relative != QLatin1String("news.txt"))
                    Install(relative, ReadBytes(from + u'/' + relative));
            }
        }
        Install(QStringLiteral("engine.dll"), Older);
        Install(QStringLiteral("mistwood.dll"), Older);
        ASSERT_TRUE(QFile::remove(Installed(QStringLiteral("data/maps.bin"))));
        ASSERT_TRUE(QFile::remove(Installed(QStringLiteral("routes/forest.txt"))));
    }
    QString Source(const QString& relative) const { return Local(QStringLiteral("source/")) + relative; }
    QByteArray MistwoodFile(const QString& relative) const { return ReadBytes(Source(QStringLiteral("scripts/") + Mistwood + u'/' + relative)); }

    // The names of the files requested below a folder of the server.
    QStringList RequestedBelow(const QString& folder) const
    {
        QStringList names;
        for (const TRecordedRequest& request : Server->Requests()) {
            if (request.Path.startsWith(folder) && !request.Path.endsWith(QLatin1String(".xml")))
                names << request.Path.mid(folder.size());
        }
        names.sort();
        return names;
    }
    // Part files and temporary copies left anywhere in the installation.
    QStringList Leftovers() const
    {
        QStringList found;
        QDirIterator files(InstallFolder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (path.endsWith(QLatin1String(".download-part")) || path.endsWith(QLatin1String(".bundle-part")) ||
                path.endsWith(QLatin1String(".tmp")))
                found << path;
        }
        return found;
    }
    QString Log() const { return QString::fromUtf8(ReadBytes(DiagnosticsLogPath())); }

    static TFaultRule Drip(int bytes, int intervalMs)
    {
        TFaultRule drip;
        drip.DripBytes = bytes;
        drip.DripIntervalMs = intervalMs;
        return drip;
    }

    const QByteArray Older = QByteArrayLiteral("an older version\n");
};

QStringList Names(const QJsonArray& files)
{
    QStringList names;
    for (const QJsonValue& file : files)
        names << (file.isObject() ? file.toObject().value(QStringLiteral("name")).toString() : file.toString());
    names.sort();
    return names;
}

// A progress event in which the file has received bytes.
bool Receiving(const QJsonObject& event, const QString& file)
{
    if (event.value(QStringLiteral("event")) != QLatin1String("progress"))
        return false;
    for (const QJsonValue& running : event.value(QStringLiteral("files")).toArray()) {
        if (running.toObject().value(QStringLiteral("name")) == file && running.toObject().value(QStringLiteral("received")).toInteger() > 0)
            return true;
    }
    return false;
}

// The master side of a pseudo terminal that the program writes to as its terminal.
class TPseudoTerminal final {
public:
    TPseudoTerminal() : FMaster(::posix_openpt(O_RDWR | O_NOCTTY))
    {
        if (FMaster >= 0 && ::grantpt(FMaster) == 0 && ::unlockpt(FMaster) == 0) {
            const winsize size{24, 120, 0, 0};
            ::ioctl(FMaster, TIOCSWINSZ, &size);
            FSlave = QString::fromLocal8Bit(::ptsname(FMaster));
        }
    }
    ~TPseudoTerminal()
    {
        if (FMaster >= 0)
            ::close(FMaster);
    }
    const QString& SlaveName() const { return FSlave; }
    // Reads what arrives until the text contains the wanted bytes, the other side closes or the
    // time is up.
    bool ReadUntil(const QByteArray& wanted, int timeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!FText.contains(wanted)) {
            pollfd ready{FMaster, POLLIN, 0};
            if (deadline.hasExpired() || ::poll(&ready, 1, static_cast<int>(std::min<qint64>(deadline.remainingTime(), 500))) < 0)
                return false;
            if ((ready.revents & POLLIN) == 0) {
                if (ready.revents & (POLLHUP | POLLERR))
                    return false;
                continue;
            }
            char buffer[4096];
            const ssize_t got = ::read(FMaster, buffer, sizeof buffer);
            if (got <= 0)
                return false;
            FText.append(buffer, got);
        }
        return true;
    }
    const QByteArray& Text() const { return FText; }

private:
    int FMaster;
    QString FSlave;
    QByteArray FText;
};

// The catalogue as the window lists it, each product installed or not and outdated or not, and the
// check of products by the names the window shows, with the exit code a script acts on.
TEST_F(HeadlessProgramTest, ListAndCheckTheDemoCatalogue)
{
    ASSERT_NO_FATAL_FAILURE(PublishDemoCatalogue());
    const THeadlessRun list = Run({"list", "--json"});
    ASSERT_EQ(list.ExitCode, 0) << list.Err.constData();
    QMap<QString, QJsonObject> products;
    for (const QJsonObject& event : list.Events()) {
        if (event.value(QStringLiteral("event")) == QLatin1String("product"))
            products.insert(event.value(QStringLiteral("name")).toString(), event);
    }
    ASSERT_EQ(products.size(), 8) << list.Out.constData();
    const struct {
        QString Name;
        bool Installed;
        bool Update;
    } expected[] = {{BotName, true, true}, {Mistwood, true, true}, {QStringLiteral("Pellix - Smart looting"), true, false},
                    {QStringLiteral("Ironspire - Mining"), false, false}, {QStringLiteral("Vyrd (East)"), false, false}};
    for (const auto& product : expected) {
        const QJsonObject event = products.value(product.Name);
        EXPECT_EQ(event.value(QStringLiteral("installed")).toBool(), product.Installed) << product.Name.toStdString();
        EXPECT_EQ(event.value(QStringLiteral("updateAvailable")).toBool(), product.Update) << product.Name.toStdString();
    }
    EXPECT_EQ(products.value(BotName).value(QStringLiteral("display")), QStringLiteral("Kestrovane Bot - Main files and English database"));
    EXPECT_EQ(list.Summary().value(QStringLiteral("exitCode")).toInt(), 0);

    const THeadlessRun table = Run({"list"});
    EXPECT_EQ(table.ExitCode, 0);
    const QStringList lines = QString::fromUtf8(table.Out).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 9) << table.Out.constData();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Product"))) << "the window's order: the bot, then the scripts manifest's";
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Kestrovane Bot - Main files")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Pellix - Smart looting +yes +no$")).match(lines.filter(QStringLiteral("Pellix"))[0]).hasMatch());

    const struct {
        QString Name;
        int ExitCode;
        QStringList Outdated;
    } checks[] = {
        {Mistwood, 10, {"forest.txt", "mistwood.dll"}},
        {BotName, 10, {"engine.dll", "maps.bin"}},
        {QStringLiteral("Kestrovane Bot - Main files and English database"), 10, {"engine.dll", "maps.bin"}},
        {QStringLiteral("Pellix - Smart looting"), 0, {}},
        {QStringLiteral("kelpshore - FISHING"), 10, {"kelpshore.dll"}},  // not installed: every file is missing
    };
    for (const auto& check : checks) {
        const THeadlessRun json = Run({"check", check.Name, "--json"});
        EXPECT_EQ(json.ExitCode, check.ExitCode) << check.Name.toStdString() << json.Err.constData();
        EXPECT_EQ(Names(json.Summary().value(QStringLiteral("files")).toArray()), check.Outdated) << check.Name.toStdString();
        const THeadlessRun text = Run({"check", check.Name});
        EXPECT_EQ(text.ExitCode, check.ExitCode);
        for (const QString& file : check.Outdated)
            EXPECT_TRUE(text.Out.contains(file.toUtf8())) << text.Out.constData();
        EXPECT_TRUE(text.Out.contains(check.ExitCode == 10 ? "Status: update is available" : "Status: update is not required"))
            << text.Out.constData();
    }
}

// A name that matches nothing gives the near names (or, with none near, every product) and exit
// code 2; so does every wrong command line, with the reason.
TEST_F(HeadlessProgramTest, WrongNamesAndCommandLinesExitWithTwo)
{
    ASSERT_NO_FATAL_FAILURE(PublishDemoCatalogue());
    const struct {
        QStringList Arguments;
        QStringList Said;  // on standard error
    } cases[] = {
        {{"check", "mistwood"}, {"No product is named \"mistwood\".", "Did you mean:", "  Mistwood - Herb gathering"}},
        {{"check", "Vyrd (Nort)"}, {"Did you mean:", "  Vyrd (North) - Map pack"}},
        {{"update", "Pelix - Smart looting"}, {"Did you mean:", "  Pellix - Smart looting"}},
        {{"check", "qqqqqqqqqq"}, {"The products are:", "  Kestrovane Bot - Main files and English database", "  Vyrd (East)"}},
        {{"check"}, {"Name the product."}},
        {{"frobnicate"}, {"Unknown command: frobnicate", "Run \"qelbix-update --help\" for help."}},
        {{"update", Mistwood, "--full-zip", "--files"}, {"Choose either --full-zip or --files."}},
        {{"list", "--server", "4"}, {"Invalid value for --server: 4"}},
        {{"list", "--wait", "-1"}, {"Invalid value for --wait: -1"}},
        {{"servers", "--remove"}, {"The option --remove does not apply to the command servers."}},
        {{"list", "--bogus"}, {"Unknown option: --bogus"}},
        {{"check", Mistwood, "extra"}, {"Unexpected argument: extra"}},
        {{"ignore", Mistwood, "--remove"}, {"Name the files to remove from the ignore list."}},
        {{"update", Mistwood, "--folder", "/no/such/folder"}, {"The folder does not exist: /no/such/folder"}},
    };
    for (const auto& c : cases) {
        const THeadlessRun run = Run(c.Arguments);
        EXPECT_EQ(run.ExitCode, 2) << c.Arguments.join(u' ').toStdString();
        const QStringList said = QString::fromUtf8(run.Err).split(u'\n');
        for (const QString& line : c.Said)
            EXPECT_TRUE(said.contains(line)) << c.Arguments.join(u' ').toStdString() << ": " << run.Err.constData();
    }
    const THeadlessRun json = Run({"check", "mistwood", "--json"});
    EXPECT_EQ(json.ExitCode, 2);
    EXPECT_EQ(json.Summary().value(QStringLiteral("result")), QStringLiteral("unknown-product"));
    EXPECT_EQ(json.Summary().value(QStringLiteral("nearNames")).toArray(), QJsonArray{Mistwood});

    const THeadlessRun help = Run({"update", "--help"});
    EXPECT_EQ(help.ExitCode, 0);
    for (const char* text : {"--full-zip", "--files", "--folder DIR", "--wait SECONDS", "Exit codes:", "130"})
        EXPECT_TRUE(help.Out.contains(text)) << text;
}

// update installs exactly the outdated files, verified, in place; the JSON events parse line by
// line and their summary matches the disk; a check afterwards finds nothing to do.
TEST_F(HeadlessProgramTest, UpdateInstallsExactlyTheOutdatedFiles)
{
    ASSERT_NO_FATAL_FAILURE(PublishDemoCatalogue());
    const struct {
        QString Product;
        QStringList Arguments;
        QString ServerFolder;
        QStringList Fetched;
    } cases[] = {
        {Mistwood, {"--files"}, MistwoodFolder, {"mistwood.dll", "routes/forest.txt"}},
        {BotName, {}, QStringLiteral("/update/xbt/"), {"data/maps.bin", "engine.dll"}},
    };
    for (const auto& c : cases) {
        Server->ClearRequests();
        const THeadlessRun update = Run(QStringList{"update", c.Product, "--json"} + c.Arguments);
        ASSERT_EQ(update.ExitCode, 0) << update.Out.constData() << update.Err.constData();
        EXPECT_EQ(RequestedBelow(c.ServerFolder), c.Fetched) << c.Product.toStdString();

        QStringList started;
        QStringList done;
        for (const QJsonObject& event : update.Events()) {
            const QString kind = event.value(QStringLiteral("event")).toString();
            if (kind == QLatin1String("file-started"))
                started << event.value(QStringLiteral("name")).toString();
            if (kind == QLatin1String("file-done"))
                done << event.value(QStringLiteral("name")).toString();
        }
        started.sort();
        done.sort();
        EXPECT_EQ(started, done);
        const QJsonObject summary = update.Summary();
        EXPECT_EQ(summary.value(QStringLiteral("result")), QStringLiteral("done"));
        EXPECT_EQ(summary.value(QStringLiteral("product")), c.Product);
        EXPECT_EQ(Names(summary.value(QStringLiteral("installed")).toArray()), done);
        EXPECT_EQ(done.size(), c.Fetched.size());
        EXPECT_TRUE(summary.value(QStringLiteral("failed")).toArray().isEmpty());
        EXPECT_TRUE(summary.value(QStringLiteral("remaining")).toArray().isEmpty());
        const QString sourceFolder = c.Product == BotName ? Source(QStringLiteral("bot/")) : Source(QStringLiteral("scripts/") + Mistwood + u'/');
        for (const QJsonValue& file : summary.value(QStringLiteral("installed")).toArray()) {
            const QString path = file.toObject().value(QStringLiteral("path")).toString();
            ASSERT_TRUE(path.startsWith(InstallFolder() + u'/')) << path.toStdString();
            EXPECT_EQ(ReadBytes(path), ReadBytes(sourceFolder + path.mid(InstallFolder().size() + 1))) << path.toStdString();
        }

        const THeadlessRun again = Run({"check", c.Product});
        EXPECT_EQ(again.ExitCode, 0) << again.Out.constData();
    }
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(u' ').toStdString();
    EXPECT_EQ(ReadBytes(Installed(QStringLiteral("Kestrovan.exe"))), ReadBytes(Source(QStringLiteral("bot/Kestrovan.exe"))));
    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("headless update ended result=done exit=0"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("127.0.0."))) << "the log names no server host";
}

// "update --full-zip" installs the product from its archive alone, as the window's full ZIP does:
// one request for the archive, every file of the product whole, no part file or work folder left.
TEST_F(HeadlessProgramTest, FullZipUpdateInstallsTheWholeProductFromItsArchive)
{
    ASSERT_NO_FATAL_FAILURE(PublishDemoCatalogue());
    const QString pellix = QStringLiteral("Pellix - Smart looting");
    const QString sourceFolder = Source(QStringLiteral("scripts/") + pellix);
    QStringList productFiles;
    QDirIterator files(sourceFolder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString relative = QDir(sourceFolder).relativeFilePath(files.next());
        if (relative != QLatin1String("news.txt"))
            productFiles << relative;
    }
    ASSERT_FALSE(productFiles.isEmpty());
    Install(productFiles.first(), Older);
    Server->ClearRequests();

    const THeadlessRun update = Run({"update", pellix, "--full-zip", "--json"});
    ASSERT_EQ(update.ExitCode, 0) << update.Out.constData() << update.Err.constData();
    EXPECT_EQ(update.Summary().value(QStringLiteral("result")), QStringLiteral("done"));
    EXPECT_EQ(RequestedBelow(QStringLiteral("/zip/")), QStringList{QStringLiteral("pellix-smart-looting.zip")});
    EXPECT_TRUE(RequestedBelow(QStringLiteral("/scripts/pellix-smart-looting/")).isEmpty()) << "no single file was fetched";
    for (const QString& relative : productFiles)
        EXPECT_EQ(ReadBytes(Installed(relative)), ReadBytes(sourceFolder + u'/' + relative)) << relative.toStdString();
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(u' ').toStdString();
    EXPECT_TRUE(CacheEntries().isEmpty()) << CacheEntries().join(u' ').toStdString();
    EXPECT_EQ(Run({"check", pellix}).ExitCode, 0);
}

// A server that rejects the downloads (429) ends the run with exit code 3; what is outdated stays
// outdated and nothing is left half written.
TEST_F(HeadlessProgramTest, ServerRejectionExitsWithThree)
{
    ASSERT_NO_FATAL_FAILURE(PublishDemoCatalogue());
    TFaultRule rejected;
    rejected.Status = 429;
    rejected.RetryAfter = QStringLiteral("120");
    Server->SetRule({}, MistwoodFolder + QStringLiteral("mistwood.dll"), rejected);
    Server->SetRule({}, MistwoodFolder + QStringLiteral("routes/forest.txt"), rejected);
    const THeadlessRun update = Run({"update", Mistwood, "--files", "--json"});
    EXPECT_EQ(update.ExitCode, 3) << update.Out.constData();
    EXPECT_EQ(update.Summary().value(QStringLiteral("result")), QStringLiteral("rejected"));
    EXPECT_FALSE(update.Summary().value(QStringLiteral("failed")).toArray().isEmpty());
    bool notice = false;
    for (const QJsonObject& event : update.Events())
        notice = notice || (event.value(QStringLiteral("event")) == QLatin1String("message") &&
                            event.value(QStringLiteral("kind")) == QLatin1String("notice"));
    EXPECT_TRUE(notice) << "the window's notice that downloads were paused";
    EXPECT_EQ(ReadBytes(Installed(QStringLiteral("mistwood.dll"))), Older);
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(u' ').toStdString();
    EXPECT_EQ(Run({"check", Mistwood}).ExitCode, 10);
}

// Ctrl-C (and SIGTERM) in the middle of a batch stops it as the window's Stop does: the running
// transfers end, no target is half written, and the program exits with 130. A second Ctrl-C ends
// it at once, still without a half-written target.
TEST_F(HeadlessProgramTest, InterruptInTheMiddleOfABatch)
{
    ASSERT_NO_FATAL_FAILURE(PublishDemoCatalogue());
    const QByteArray newMistwood = MistwoodFile(QStringLiteral("mistwood.dll"));
    const QByteArray newForest = MistwoodFile(QStringLiteral("routes/forest.txt"));
    // Some 24 seconds for the file: surely still arriving when the signal comes.
    Server->SetRule({}, MistwoodFolder + QStringLiteral("mistwood.dll"), Drip(1000, 200));
    const struct {
        int Signal;
        int Count;
    } cases[] = {{SIGINT, 1}, {SIGTERM, 1}, {SIGINT, 2}};
    for (const auto& c : cases) {
        Install(QStringLiteral("mistwood.dll"), Older);
        QFile::remove(Installed(QStringLiteral("routes/forest.txt")));
        THeadlessProcess program;
        program.Start(InstallFolder(), {"update", Mistwood, "--files", "--json"});
        ASSERT_TRUE(program.WaitForEvent([](const QJsonObject& event) { return Receiving(event, QStringLiteral("mistwood.dll")); }))
            << "the program's own progress never showed the file arriving";
        for (int i = 0; i < c.Count; ++i)
            program.Signal(c.Signal);
        const THeadlessRun run = program.Finish();
        const std::string name = "signal " + std::to_string(c.Signal) + " x" + std::to_string(c.Count);
        EXPECT_EQ(run.ExitCode, 130) << name << run.Err.constData();
        EXPECT_EQ(ReadBytes(Installed(QStringLiteral("mistwood.dll"))), Older) << name;
        const QByteArray forest = QFile::exists(Installed(QStringLiteral("routes/forest.txt")))
                                      ? ReadBytes(Installed(QStringLiteral("routes/forest.txt")))
                                      : newForest;
        EXPECT_EQ(forest, newForest) << name << ": absent or whole";
        if (c.Count == 1) {
            EXPECT_EQ(run.Summary().value(QStringLiteral("result")), QStringLiteral("interrupted")) << name;
            EXPECT_TRUE(Leftovers().isEmpty()) << name << ": " << Leftovers().join(u' ').toStdString();
        }
    }
    Server->ClearRules();
    EXPECT_EQ(Run({"update", Mistwood, "--files"}).ExitCode, 0) << "a later run finishes the job";
    EXPECT_EQ(ReadBytes(Installed(QStringLiteral("mistwood.dll"))), newMistwood);
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(u' ').toStdString();
}

// While one program works on the installation, a second refuses at once, or with --wait waits
// for it and then does its work; the diagnostics log shows the order.
TEST_F(HeadlessProgramTest, SecondProgramRefusesOrWaits)
{
    ASSERT_NO_FATAL_FAILURE(PublishDemoCatalogue());
    // Slow enough that the first program is surely still at work when the others have run.
    Server->SetRule({}, MistwoodFolder + QStringLiteral("mistwood.dll"), Drip(1000, 200));
    THeadlessProcess first;
    first.Start(InstallFolder(), {"update", Mistwood, "--files", "--json"});
    ASSERT_TRUE(first.WaitForEvent([](const QJsonObject& event) { return Receiving(event, QStringLiteral("mistwood.dll")); }));

    const THeadlessRun refused = Run({"check", Mistwood});
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(refused.Err).split(u'\n').contains(Busy)) << refused.Err.constData();
    const THeadlessRun refusedJson = Run({"list", "--json"});
    EXPECT_EQ(refusedJson.ExitCode, 1);
    EXPECT_EQ(refusedJson.Summary().value(QStringLiteral("result")), QStringLiteral("busy"));

    THeadlessProcess waiting;
    waiting.Start(InstallFolder(), {"check", Mistwood, "--wait", "120", "--json"});
    ASSERT_TRUE(waiting.WaitForEvent([](const QJsonObject& event) { return event.value(QStringLiteral("event")) == QLatin1String("waiting"); }));
    first.Signal(SIGINT);
    EXPECT_EQ(first.Finish().ExitCode, 130);
    const THeadlessRun waited = waiting.Finish();
    EXPECT_EQ(waited.ExitCode, 10) << waited.Out.constData();

    const QString log = Log();
    const qsizetype firstEnded = log.indexOf(QStringLiteral("headless update ended result=interrupted"));
    const qsizetype checkWaits = log.indexOf(QStringLiteral("headless check waits for another updater"));
    const qsizetype checkWorks = log.indexOf(QStringLiteral("headless check holds the workflow lock"));
    EXPECT_EQ(log.count(QStringLiteral("headless check refused: another updater is working on this installation")), 1) << log.toStdString();
    ASSERT_GE(checkWaits, 0) << log.toStdString();
    EXPECT_LT(checkWaits, firstEnded);
    EXPECT_GT(checkWorks, firstEnded) << "the waiting check worked only after the update ended";
}

// The ignore list is the window's: files named there are listed but not ticked, so neither check
// nor update counts them, and taking them off brings them back.
TEST_F(HeadlessProgramTest, IgnoreListDecidesWhatIsUpdated)
{
    ASSERT_NO_FATAL_FAILURE(PublishDemoCatalogue());
    const THeadlessRun ignore = Run({"ignore", Mistwood, "forest.txt", "mistwood.dll"});
    ASSERT_EQ(ignore.ExitCode, 0) << ignore.Err.constData();
    EXPECT_TRUE(ignore.Out.contains("  forest.txt\n  mistwood.dll\n")) << ignore.Out.constData();
    const THeadlessRun check = Run({"check", Mistwood, "--json"});
    EXPECT_EQ(check.ExitCode, 0) << "every outdated file ignored: nothing to update";
    for (const QJsonValue& file : check.Summary().value(QStringLiteral("files")).toArray())
        EXPECT_TRUE(file.toObject().value(QStringLiteral("ignored")).toBool());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\n  mistwood\\.dll +[0-9]+ KB +\\(ignored\\)\n"))
                    .match(QString::fromUtf8(Run({"check", Mistwood}).Out))
                    .hasMatch());

    EXPECT_EQ(Run({"ignore", Mistwood, "--remove", "mistwood.dll"}).ExitCode, 0);
    Server->ClearRequests();
    const THeadlessRun update = Run({"update", Mistwood, "--files"});
    EXPECT_EQ(update.ExitCode, 0) << update.Err.constData();
    EXPECT_EQ(RequestedBelow(MistwoodFolder), QStringList{"mistwood.dll"});
    EXPECT_FALSE(QFile::exists(Installed(QStringLiteral("routes/forest.txt"))));
    EXPECT_TRUE(Run({"ignore", Mistwood}).Out.contains("Files ignored for Mistwood - Herb gathering:\n  forest.txt\n"));
}

// servers shows the choice made for each server group and why: a manual choice, or with
// --probe the three servers probed now, one of them out of date.
TEST_F(HeadlessProgramTest, ServersShowsTheChoiceAndWhy)
{
    ASSERT_NO_FATAL_FAILURE(PublishDemoCatalogue());
    const THeadlessRun manual = Run({"servers"});
    EXPECT_EQ(manual.ExitCode, 0);
    EXPECT_TRUE(manual.Out.contains("Server choice: Server 1\nScripts server: Server 1, chosen by you\nBot server: Server 1, chosen by you\n"))
        << manual.Out.constData();

    TFaultRule stale;
    stale.UseBody = true;
    stale.Body = "<Config><Products/></Config>";
    Server->SetRule(S3, QStringLiteral("/mirror/updater.xml"), stale);
    const THeadlessRun probed = Run({"servers", "--server", "auto", "--probe", "--json"});
    EXPECT_EQ(probed.ExitCode, 0) << probed.Out.constData();
    const QJsonArray groups = probed.Summary().value(QStringLiteral("groups")).toArray();
    ASSERT_EQ(groups.size(), 2);
    const QJsonObject scripts = groups[0].toObject();
    EXPECT_EQ(scripts.value(QStringLiteral("group")), QStringLiteral("scripts"));
    EXPECT_EQ(scripts.value(QStringLiteral("source")), QStringLiteral("probed"));
    const QJsonArray probes = scripts.value(QStringLiteral("probes")).toArray();
    ASSERT_EQ(probes.size(), 3);
    EXPECT_EQ(probes[2].toObject().value(QStringLiteral("result")), QStringLiteral("out-of-date"));
    EXPECT_NE(scripts.value(QStringLiteral("server")).toInt(), 3);
    EXPECT_EQ(TLocalSettings(SettingsFile()).ReadInteger("ServerSelection", "ManualServer", -1), 1) << "--server is for one run";
}

// Texts follow the interface language stored by the window, or the one --language picks.
TEST_F(HeadlessProgramTest, TextsFollowTheInterfaceLanguage)
{
    ASSERT_NO_FATAL_FAILURE(PublishDemoCatalogue());
    EXPECT_TRUE(Run({"check", "Pellix - Smart looting", "--language", "1"}).Out.contains("Status: nenhuma atualização necessária"));
    TLocalSettings(SettingsFile()).WriteInteger("Interface", "Language", 2);
    const THeadlessRun stored = Run({"check", "Pellix - Smart looting"});
    EXPECT_TRUE(stored.Out.contains(TranslateTo(2, QStringLiteral("Status: update is not required")).toUtf8())) << stored.Out.constData();
    EXPECT_TRUE(Run({"check", "Pellix - Smart looting", "--language", "0"}).Out.contains("Status: update is not required"));
}

// On a terminal the program keeps live lines at the bottom, redrawn in place: one per running file
// with its progress and a total line with the window's counts, rate and time-left texts.
TEST_F(HeadlessProgramTest, TerminalShowsLiveLines)
{
    const QString product = QStringLiteral("Bigfile - Test");
    PublishScriptsManifest({ScriptProduct(product, {{QStringLiteral("big.bin"), Content(QStringLiteral("big"), 4 << 20)}})});
    // 640 KB/s: long enough for the time left, which needs three seconds of samples.
    Server->SetRule({}, QStringLiteral("/scripts/bigfile---test/big.bin"), Drip(65536, 100));
    TPseudoTerminal terminal;
    ASSERT_FALSE(terminal.SlaveName().isEmpty());
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm"));
    program.setProcessEnvironment(environment);
    program.setStandardOutputFile(terminal.SlaveName());
    program.start(Installed(QStringLiteral("qelbix-update")), {"update", product, "--files"});
    ASSERT_TRUE(program.waitForStarted(30000));
    const bool timeLeftShown = terminal.ReadUntil(" sec left", 60000);
    ::kill(static_cast<pid_t>(program.processId()), SIGINT);
    ASSERT_TRUE(program.waitForFinished(60000));
    terminal.ReadUntil("\n\n\n", 2000);  // the rest, until the program's end closes the terminal
    const QByteArray text = terminal.Text();
    EXPECT_TRUE(timeLeftShown) << text.constData();
    EXPECT_EQ(program.exitCode(), 130);
    EXPECT_TRUE(text.contains("\x1b[J")) << "the live block is redrawn in place";
    EXPECT_TRUE(QRegularExpression(QStringLiteral("  big\\.bin  [0-9.,]+ (KB|MB) / 4 MB")).match(QString::fromUtf8(text)).hasMatch())
        << text.constData();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Downloading: 0 / 1 \\| [0-9.,]+ (KB|MB)/s \\| ~[0-9]+ sec left"))
                    .match(QString::fromUtf8(text))
                    .hasMatch())
        << text.constData();
    EXPECT_TRUE(text.contains("Stopped big.bin"));
}

}  // namespace
