/*
 * Runs one TFileDownload worker at a time against the loopback server and judges the result by its
 * error text, HTTP status, progress counts, the disk and the server's recorded requests. Fault
 * rules set on the server bend each answer: a status, a Retry-After, a cut or dripping body, a
 * wrong range, raw bytes or an endless body. Most tests call RunToEnd to finish a worker, while
 * the stop tests start its thread themselves and call Terminate while it is busy. Loops call
 * ResetHostPacing, ClearRequests and sometimes ClearRules before each case, so that one case's
 * failures or counts do not carry into the next. ScopedManualClock lets the pauses between
 * repeated attempts pass at once.
 */
#include "LoopbackServerTest.h"
#include "ManualClock.h"
#include "ScopedLanguage.h"
#include "TestFiles.h"
#include "check/FileHash.h"
#include "downloads/HostPacing.h"
#include "servers/ServerTable.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Builds content whose bytes depend on their position: byte i is (i*31 + i/977) & 0xFF, so byte 0
// is 0, byte 1 is 31 and byte 977 is (30287 + 1) & 0xFF = 80. The i*31 term alone would repeat
// every 256 bytes, and the i/977 step keeps the content from being a plain 256-byte cycle.
QByteArray Pattern(qsizetype size)
{
    // Uninitialized skips the zero fill, because the loop writes every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + i / 977) & 0xFF);
    return bytes;
}

// The failover test serves this body as the good manifest, while the same body with a lowercase
// config root counts as invalid there.
const QByteArray ValidManifest = "<?xml version=\"1.0\"?><Config><Products/></Config>";

// Adds only BoundMs, the 30 s limit for polling loops and for wait() in the tests that start a
// worker thread themselves.
class FileDownloadTest : public LoopbackServerTest {
protected:
    static constexpr int BoundMs = 30000;
};

TEST_F(FileDownloadTest, VerifiedFileReplacesTheDestinationWithTheRightRequest)
{
    const QByteArray content = Pattern(300000);
    // Publish serves the content at that path and returns its hash as a decimal number string,
    // which the worker is given to verify against.
    const QString hash = Publish("/files/a.dll", content);
    // Older content sits at the destination, so reading it afterwards shows that the download
    // replaced it.
    WriteBytes(Local("a.dll"), "old version");
    TFileDownload worker(Scripts, "/files/a.dll", Local("a.dll"), 8000, content.size(), hash);
    ASSERT_TRUE(RunToEnd(worker));
    EXPECT_EQ(worker.ErrorText, QString());
    EXPECT_EQ(worker.HttpStatus, 200u);
    EXPECT_EQ(ReadBytes(Local("a.dll")), content);
    // Once the verified file has been moved into place, no part file remains beside it.
    EXPECT_FALSE(QFile::exists(worker.PartFilePath()));
    int64_t received = 0, expected = 0;
    worker.GetProgress(received, expected);
    EXPECT_EQ(received, content.size());
    EXPECT_EQ(expected, content.size());

    const QList<TRecordedRequest> requests = Server->Requests();
    ASSERT_EQ(requests.size(), 1);
    const TRecordedRequest& request = requests[0];
    EXPECT_EQ(request.Address, Scripts);
    // The query carries the hash as 16 upper-case hex digits, then an underscore and the size.
    // Because of the quint64 cast, a negative hash prints in two's-complement form. For example, a
    // hash of "255" gives ?qelbix_v=00000000000000FF_300000.
    EXPECT_EQ(request.Target, QStringLiteral("/files/a.dll?qelbix_v=%1_300000")
                                  .arg(QString::number(static_cast<quint64>(hash.toLongLong()), 16).toUpper().rightJustified(16, u'0')));
    EXPECT_EQ(request.Headers.value("user-agent"), QStringLiteral("QelbixUpdater"));
    EXPECT_EQ(request.Headers.value("accept-encoding"), QStringLiteral("identity"));
    // A first attempt without a part file sends no Range header.
    EXPECT_FALSE(request.Headers.contains("range"));
    // Still Server 1, because a success causes no failover.
    EXPECT_EQ(Servers().CurrentServerNumber(), 1);
}

TEST_F(FileDownloadTest, FailsOverAfterRefusalNotFoundAndInvalidManifest)
{
    Publish("/updater.xml", ValidManifest);
    // With the Scripts address stopped the connection is refused, so the worker has to move on to
    // Server 2.
    Server->StopAddress(Scripts);
    {
        TFileDownload worker(Scripts, "/updater.xml", Local("m1.xml"), 4000, -1, {});
        ASSERT_TRUE(RunToEnd(worker));
        EXPECT_EQ(worker.ErrorText, QString());
        EXPECT_EQ(Servers().CurrentServerNumber(), 2);
    }
    Server->StartAddress(Scripts);
    ResetHostPacing();  // the refused connection blocked Server 1 for 30 s
    // Puts the choice back, so that the next worker starts at Scripts again, as its first recorded
    // request shows.
    Servers().ApplyServerChoice(0);

    // Server 1 answers 404 and Server 2 serves a manifest with a lowercase root. Each fails in its
    // own way, so the worker reaches Server 3, which is asked under /mirror/ and serves the
    // published manifest.
    TFaultRule notFound;
    notFound.Status = 404;
    Server->SetRule(Scripts, "/updater.xml", notFound);
    TFaultRule lowerCaseRoot;
    lowerCaseRoot.UseBody = true;
    lowerCaseRoot.Body = "<config><Products/></config>";
    Server->SetRule(S2, "/updater.xml", lowerCaseRoot);
    // Drops the first worker's requests, so that exactly this worker's three are counted.
    Server->ClearRequests();
    TFileDownload worker(Scripts, "/updater.xml", Local("m2.xml"), 4000, -1, {});
    ASSERT_TRUE(RunToEnd(worker));
    EXPECT_EQ(worker.ErrorText, QString());
    EXPECT_EQ(ReadBytes(Local("m2.xml")), ValidManifest);
    const QList<TRecordedRequest> requests = Server->Requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].Address, Scripts);
    EXPECT_EQ(requests[1].Address, S2);
    EXPECT_EQ(requests[2].Address, S3);
    EXPECT_EQ(requests[2].Target, QStringLiteral("/mirror/updater.xml"));
    // The current server moves on to the one that answered.
    EXPECT_EQ(Servers().CurrentServerNumber(), 3);
}

// An answer that ends inside its headers is no transfer at all: nothing may be moved into place,
// neither an earlier run's part file nor anything else, and the error is the transfer's own.
TEST_F(FileDownloadTest, AnswerCutInsideItsHeadersFailsAndMovesNothing)
{
    ScopedManualClock time;  // a file of known size is repeated after pauses
    // A Size of -1 with an empty hash is a file of unknown size. EarlierPart leaves a part file
    // under the destination's name plus .download-part.
    const struct {
        const char* Name;
        QByteArray Answer;
        int64_t Size;
        const char* Hash;
        bool EarlierPart;
    } cases[] = {
        {"status line only, earlier part file", "HTTP/1.1 200 OK\r\n", -1, "", true},
        {"header cut mid-name, earlier part file", "HTTP/1.1 200 OK\r\nConte", 0, "0", true},
        {"status line only, no part file", "HTTP/1.1 200 OK\r\n", -1, "", false},
        {"nothing at all", "H", -1, "", false},
    };
    for (const auto& c : cases) {
        // Each case starts with fresh pacing, so the previous case's cut answer does not block S2.
        ResetHostPacing();
        TFaultRule cut;
        cut.RawAnswer = c.Answer;
        Server->SetRule(S2, "/cut.dll", cut);
        const QString destination = Local("cut.dll");
        // Removing the destination first means its absence afterwards comes from this case alone.
        QFile::remove(destination);
        if (c.EarlierPart)
            WriteBytes(destination + ".download-part", "left by a killed run");
        TFileDownload worker(S2, "/cut.dll", destination, 4000, c.Size, QString::fromLatin1(c.Hash));
        ASSERT_TRUE(RunToEnd(worker));
        EXPECT_FALSE(worker.ErrorText.isEmpty()) << c.Name;
        // The error must not name the destination. The failure belongs to the transfer, unlike a
        // file error, which does name the path.
        EXPECT_FALSE(worker.ErrorText.contains(destination)) << c.Name << ": " << worker.ErrorText.toStdString();
        // The status stays 0 because no complete header block ever arrived.
        EXPECT_EQ(worker.HttpStatus, 0u) << c.Name;
        EXPECT_FALSE(QFile::exists(destination)) << c.Name;
        // An earlier part file is deleted as well, not moved into place.
        EXPECT_FALSE(QFile::exists(worker.PartFilePath())) << c.Name;
    }
}

// A manifest's value is only ever a path on the server the request goes to: anything that could
// name another host is refused before any server is contacted, and unusual characters are encoded.
TEST_F(FileDownloadTest, RequestPathCanNameNoOtherServer)
{
    // The port is used to build values that name S3 on the same loopback server, so any request
    // that reached S3 would show in the log.
    const QString port = QString::number(Server->Port());
    const QByteArray content = "the file";
    const QString hash = Publish("/x.dll", content);
    Publish(QStringLiteral("/dir with space/\u00fc b.dll"), content);
    // A refused case must give the exact error text and make no request. Every other case goes to
    // S2, and the path as the server decoded it is compared.
    const struct {
        QString Url;
        bool Refused;
        QString RequestedPath;  // as the server decodes it
        bool Found;
    } cases[] = {
        {QStringLiteral("@%1:%2/x.dll").arg(S3, port), true, {}, false},
        {QStringLiteral("%1:%2/x.dll").arg(S3, port), true, {}, false},
        {QStringLiteral("http://%1:%2/x.dll").arg(S3, port), true, {}, false},
        {QString(), true, {}, false},
        {QStringLiteral("//%1:%2/x.dll").arg(S3, port), false, QStringLiteral("//%1:%2/x.dll").arg(S3, port), false},
        {QStringLiteral("/dir with space/\u00fc b.dll"), false, QStringLiteral("/dir with space/\u00fc b.dll"), true},
        {QStringLiteral("/dir%20with%20space/%C3%BC%20b.dll"), false, QStringLiteral("/dir with space/\u00fc b.dll"), true},
    };
    for (const auto& c : cases) {
        ResetHostPacing();
        Server->ClearRequests();
        QFile::remove(Local("x.dll"));
        // A host that is no group host: one server, and the path goes out unchanged.
        TFileDownload worker(S2, c.Url, Local("x.dll"), 4000, content.size(), hash);
        ASSERT_TRUE(RunToEnd(worker));
        const QList<TRecordedRequest> requests = Server->Requests();
        // A refusal happens before any connection, so no request is recorded and no destination is
        // created.
        if (c.Refused) {
            EXPECT_EQ(worker.ErrorText, QStringLiteral("\"%1\" is no path on the update server").arg(c.Url)) << c.Url.toStdString();
            EXPECT_TRUE(requests.isEmpty()) << c.Url.toStdString();
            EXPECT_FALSE(QFile::exists(Local("x.dll"))) << c.Url.toStdString();
            continue;
        }
        ASSERT_EQ(requests.size(), 1) << c.Url.toStdString();
        EXPECT_EQ(requests[0].Address, S2) << c.Url.toStdString();
        // The value "//S3:port/x.dll" reaches S2 as a path beginning with two slashes, and S2
        // finds nothing there. The raw and the already encoded forms of the space-and-ü path both
        // arrive as the same decoded path, so an existing %20 is not encoded a second time.
        EXPECT_EQ(requests[0].Path, c.RequestedPath) << c.Url.toStdString();
        // Found decides both whether the run succeeds and whether the destination exists.
        EXPECT_EQ(worker.ErrorText.isEmpty(), c.Found) << c.Url.toStdString() << ": " << worker.ErrorText.toStdString();
        EXPECT_EQ(QFile::exists(Local("x.dll")), c.Found) << c.Url.toStdString();
    }
}

TEST_F(FileDownloadTest, AllServersFailingGivesTheLabelledErrorOfEach)
{
    TFaultRule serverError;
    serverError.Status = 500;
    // An empty address applies the rule to every server. Server 3 is asked under /mirror/, so that
    // path needs a rule of its own.
    Server->SetRule({}, "/updater.xml", serverError);
    Server->SetRule({}, "/mirror/updater.xml", serverError);
    TFileDownload worker(Scripts, "/updater.xml", Local("m.xml"), 4000, -1, {});
    ASSERT_TRUE(RunToEnd(worker));
    // Each server's failure is prefixed with its number and joined with CRLF, in the order the
    // servers were tried.
    EXPECT_EQ(worker.ErrorText, QStringLiteral("Server 1: HTTP 500\r\nServer 2: HTTP 500\r\nServer 3: HTTP 500"));
    EXPECT_EQ(Server->Requests().size(), 3) << "a manifest is never repeated";
    EXPECT_FALSE(QFile::exists(Local("m.xml")));
    EXPECT_EQ(ConnectionState(), 2);
}

TEST_F(FileDownloadTest, RejectionStopsFailoverAndStartsACooldown)
{
    // The cases show how the cooldown is set: 403 with no Retry-After gives 120 s and a
    // Retry-After of 300 is taken as it stands. A value of 60, an HTTP date and a number too large
    // to use all give 120.
    const struct {
        int Status;
        const char* RetryAfter;
        int ExpectedSeconds;
    } cases[] = {{403, "", 120}, {429, "300", 300}, {503, "60", 120}, {503, "Wed, 21 Oct 2026 07:28:00 GMT", 120},
                 {429, "99999999999", 120}};
    for (const auto& c : cases) {
        // Pacing is reset per case, so the previous case's cooldown does not apply.
        ResetHostPacing();
        Server->ClearRequests();
        TFaultRule rejection;
        rejection.Status = c.Status;
        rejection.RetryAfter = QString::fromLatin1(c.RetryAfter);
        Server->SetRule(Scripts, "/a.dll", rejection);
        const QString hash = Publish("/a.dll", "abc");
        TFileDownload worker(Scripts, "/a.dll", Local("a.dll"), 8000, 3, hash);
        ASSERT_TRUE(RunToEnd(worker));
        EXPECT_EQ(worker.HttpStatus, uint32_t(c.Status));
        EXPECT_EQ(worker.ErrorText, QStringLiteral("Server 1: HTTP %1").arg(c.Status));
        // A rejection stops at Server 1, with no other server tried and no repeat.
        EXPECT_EQ(Server->Requests().size(), 1) << c.Status << " tried another server or repeated";

        // A second worker for the same server ends without contacting it. It has ServerPaused set,
        // and its text gives the wait.
        TFileDownload next(Scripts, "/a.dll", Local("a.dll"), 8000, 3, hash);
        ASSERT_TRUE(RunToEnd(next));
        EXPECT_TRUE(next.ServerPaused);
        EXPECT_EQ(next.ErrorText, QStringLiteral("Server 1: Server cooldown: wait %1 seconds before retrying.").arg(c.ExpectedSeconds))
            << c.Status << " " << c.RetryAfter;
        EXPECT_EQ(Server->Requests().size(), 1) << "a server in cooldown is not contacted";
    }
}

TEST_F(FileDownloadTest, RepeatsAfterServerErrorsAndCutBodiesButNotAfterNotFound)
{
    ScopedManualClock time;  // the 35 s and 70 s pauses pass at once
    const QByteArray content = Pattern(5000);
    const QString hash = Publish("/b.dll", content);
    // Requests is the expected count. A 500 or a cut body is repeated up to three requests in all,
    // and the run succeeds once the rule's Times are used up; a 404 is never repeated.
    const struct {
        const char* Name;
        TFaultRule Rule;
        int Requests;
        bool Succeeds;
    } cases[] = {
        {"500 twice", [] { TFaultRule r; r.Status = 500; r.Times = 2; return r; }(), 3, true},
        {"cut body twice", [] { TFaultRule r; r.CutAfter = 100; r.Times = 2; return r; }(), 3, true},
        {"500 always", [] { TFaultRule r; r.Status = 500; return r; }(), 3, false},
        {"404", [] { TFaultRule r; r.Status = 404; return r; }(), 1, false},
    };
    for (const auto& c : cases) {
        ResetHostPacing();
        // Removes the previous case's rule, whose Times may not all have been used.
        Server->ClearRules();
        Server->ClearRequests();
        Server->SetRule(S2, "/b.dll", c.Rule);
        QFile::remove(Local("b.dll"));
        // A host that is no group host has one server: repetition alone is seen.
        TFileDownload worker(S2, "/b.dll", Local("b.dll"), 8000, content.size(), hash);
        ASSERT_TRUE(RunToEnd(worker));
        EXPECT_EQ(Server->Requests().size(), c.Requests) << c.Name;
        EXPECT_EQ(worker.ErrorText.isEmpty(), c.Succeeds) << c.Name << ": " << worker.ErrorText.toStdString();
        // The retry countdown is back at zero once the worker has ended.
        EXPECT_EQ(worker.RetryWaitSeconds.load(), 0);
        // For a .dll the part file is gone whether the run succeeded or not.
        EXPECT_FALSE(QFile::exists(worker.PartFilePath())) << c.Name;
    }
}

TEST_F(FileDownloadTest, ArchiveResumesFromItsPartFile)
{
    const QByteArray content = Pattern(400000);
    const QString hash = Publish("/zip/full.ZIP", content);
    const QString destination = Local("full.zip");
    // The part file holds the first 150000 of 400000 bytes, so the worker asks for bytes=150000-
    // and expects a 206 for the remaining 250000.
    WriteBytes(destination + ".download-part", content.left(150000));
    TFileDownload worker(Scripts, "/zip/full.ZIP", destination, 30000, content.size(), hash);
    ASSERT_TRUE(RunToEnd(worker));
    EXPECT_EQ(worker.ErrorText, QString());
    EXPECT_EQ(worker.HttpStatus, 206u);
    // The whole file equals the content, so the kept bytes and the received bytes were joined in
    // order.
    EXPECT_EQ(ReadBytes(destination), content);
    const QList<TRecordedRequest> requests = Server->Requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].Headers.value("range"), QStringLiteral("bytes=150000-"));
}

TEST_F(FileDownloadTest, CutArchiveKeepsItsBytesAndTheNextRunContinues)
{
    ScopedManualClock time;
    const QByteArray content = Pattern(100);
    const QString hash = Publish("/c.zip", content);
    TFaultRule cut;
    // The first answer ends after 70 of the 100 bytes, once. The archive keeps those 70 bytes, so
    // the repeat asks only for bytes=70-.
    cut.CutAfter = 70;
    cut.Times = 1;
    Server->SetRule(S2, "/c.zip", cut);
    TFileDownload worker(S2, "/c.zip", Local("c.zip"), 8000, content.size(), hash);
    ASSERT_TRUE(RunToEnd(worker));
    EXPECT_EQ(worker.ErrorText, QString());
    EXPECT_EQ(ReadBytes(Local("c.zip")), content);
    const QList<TRecordedRequest> requests = Server->Requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_FALSE(requests[0].Headers.contains("range"));
    EXPECT_EQ(requests[1].Headers.value("range"), QStringLiteral("bytes=70-"));
}

TEST_F(FileDownloadTest, RangeAnswersAreCheckedAndAWholeAnswerRestarts)
{
    const QByteArray content = Pattern(200);
    const QString hash = Publish("/d.zip", content);
    const QString part = Local("d.zip.download-part");

    // A 200 to a range request: the part file is rewritten from the start.
    TFaultRule whole;
    // With IgnoreRange the server answers 200 with the whole file even when a range is asked for.
    whole.IgnoreRange = true;
    Server->SetRule(S2, "/d.zip", whole);
    // These ten bytes are not the file's start; had they been kept, the result would not equal the
    // content.
    WriteBytes(part, "XXXXXXXXXX");
    TFileDownload restart(S2, "/d.zip", Local("d.zip"), 8000, content.size(), hash);
    ASSERT_TRUE(RunToEnd(restart));
    EXPECT_EQ(restart.ErrorText, QString());
    EXPECT_EQ(ReadBytes(Local("d.zip")), content);

    // A Content-Range for other bytes than asked for is refused, and the part file it was about
    // is deleted, so the next run does not ask for the same range again.
    ResetHostPacing();
    TFaultRule otherRange;
    // The start matches the 100 bytes held, but the total of 201 disagrees with the 200-byte file,
    // so the answer is refused. Times = 1 lets later requests be served normally.
    otherRange.ContentRange = QStringLiteral("bytes 100-199/201");
    otherRange.Times = 1;
    Server->SetRule(S2, "/d.zip", otherRange);
    WriteBytes(part, content.left(100));
    TFileDownload refused(S2, "/d.zip", Local("d2.zip"), 8000, content.size(), hash);
    // Moves the part file to the name that belongs to d2.zip, the refused worker's destination.
    QFile::rename(part, Local("d2.zip.download-part"));
    ASSERT_TRUE(RunToEnd(refused));
    // endsWith is used because the text begins with a server label.
    EXPECT_TRUE(refused.ErrorText.endsWith(QStringLiteral("Invalid Content-Range response"))) << refused.ErrorText.toStdString();
    EXPECT_FALSE(QFile::exists(Local("d2.zip.download-part")));
    ResetHostPacing();
    Server->ClearRequests();
    TFileDownload next(S2, "/d.zip", Local("d2.zip"), 8000, content.size(), hash);
    ASSERT_TRUE(RunToEnd(next));
    EXPECT_EQ(next.ErrorText, QString());
    EXPECT_EQ(ReadBytes(Local("d2.zip")), content);
    ASSERT_EQ(Server->Requests().size(), 1);
    // There is no Range header, because with the part file deleted the next run starts from byte
    // 0.
    EXPECT_FALSE(Server->Requests()[0].Headers.contains("range"));

    // A 206 to a request without a range is refused too.
    ResetHostPacing();
    TFaultRule unasked;
    // A Content-Range naming all 200 bytes, sent for e.dll, which has no part file and so asks for
    // no range.
    unasked.ContentRange = QStringLiteral("bytes 0-199/200");
    Server->SetRule(S2, "/e.dll", unasked);
    const QString dllHash = Publish("/e.dll", content);
    TFileDownload noRange(S2, "/e.dll", Local("e.dll"), 8000, content.size(), dllHash);
    ASSERT_TRUE(RunToEnd(noRange));
    EXPECT_TRUE(noRange.ErrorText.endsWith(QStringLiteral("Invalid Content-Range response")));
}

TEST_F(FileDownloadTest, SizeAndChecksumMismatchesDeleteThePartFile)
{
    ScopedManualClock time;  // a short body is repeated after pauses
    // Error texts come out in Spanish, while the "Server 2: " label stays untranslated; the
    // expected text is built with TranslateTo for the same language.
    ScopedLanguage spanish(ulSpanish);
    const QByteArray content = Pattern(1000);
    const QString hash = Publish("/f.dll", content);
    // The server always sends 1000 bytes. A promise of 999 is exceeded, a promise of 1001 is never
    // reached, and a hash of 12345 does not match.
    const struct {
        const char* Name;
        int64_t Size;
        QString Hash;
        const char* Error;
    } cases[] = {
        {"longer than promised", 999, hash, "Manifest size mismatch"},
        {"shorter than promised", 1001, hash, "Incomplete download"},
        {"other checksum", 1000, QStringLiteral("12345"), "Manifest checksum mismatch"},
    };
    for (const auto& c : cases) {
        ResetHostPacing();
        TFileDownload worker(S2, "/f.dll", Local("f.dll"), 8000, c.Size, c.Hash);
        ASSERT_TRUE(RunToEnd(worker));
        EXPECT_EQ(worker.ErrorText, QStringLiteral("Server 2: ") + TranslateTo(ulSpanish, QString::fromLatin1(c.Error)))
            << c.Name;
        EXPECT_FALSE(QFile::exists(Local("f.dll")));
        // Every mismatch deletes the part file and leaves no destination.
        EXPECT_FALSE(QFile::exists(worker.PartFilePath())) << c.Name;
    }
}

TEST_F(FileDownloadTest, StopDuringTheBodyEndsQuicklyAndDeletesThePartFile)
{
    const QByteArray content = Pattern(200000);
    const QString hash = Publish("/slow.zip", content);
    TFaultRule drip;
    // 1000 bytes every 20 ms means 200 pieces, so the body takes some four seconds at least.
    drip.DripBytes = 1000;
    drip.DripIntervalMs = 20;
    Server->SetRule(S2, "/slow.zip", drip);
    TFileDownload worker(S2, "/slow.zip", Local("slow.zip"), 8000, content.size(), hash);
    worker.start();
    int64_t received = 0, expected = -1;
    // Polls every 10 ms until 5000 bytes are counted, so the stop comes while the body is still
    // arriving.
    const QDeadlineTimer deadline(BoundMs);
    while (received < 5000 && !deadline.hasExpired()) {
        QThread::msleep(10);
        worker.GetProgress(received, expected);
    }
    ASSERT_GE(received, 5000);
    // The expected count is the promised size once the body is running.
    EXPECT_EQ(expected, content.size());
    // Terminate is called from the test thread while the worker runs, and wait bounds the join by
    // BoundMs.
    worker.Terminate();
    ASSERT_TRUE(worker.wait(QDeadlineTimer(BoundMs)));
    EXPECT_TRUE(worker.Cancelled);
    // The text carries a server label because the stop came during that server's transfer.
    EXPECT_EQ(worker.ErrorText, QStringLiteral("Server 2: Download stopped"));
    // The worker's own count shows where it stopped: between two pieces, not at the body's end.
    worker.GetProgress(received, expected);
    EXPECT_LT(received, content.size()) << "the stop waited for the whole body";
    EXPECT_FALSE(QFile::exists(worker.PartFilePath())) << "a stop deletes even an archive's part file";
}

TEST_F(FileDownloadTest, StopDuringTheRetryPauseEndsAtOnce)
{
    TFaultRule serverError;
    serverError.Status = 502;
    // A 502 on every request makes the worker pause before it repeats.
    Server->SetRule(S2, "/g.dll", serverError);
    const QString hash = Publish("/g.dll", "x");
    TFileDownload worker(S2, "/g.dll", Local("g.dll"), 8000, 1, hash);
    worker.start();
    const QDeadlineTimer deadline(BoundMs);
    // Waits for the countdown to appear, which shows the worker is inside its pause.
    while (worker.RetryWaitSeconds == 0 && !deadline.hasExpired())
        QThread::msleep(10);
    // The pause is 35 s; a busy machine may show the count a few seconds late.
    EXPECT_GT(worker.RetryWaitSeconds.load(), 25);
    EXPECT_LE(worker.RetryWaitSeconds.load(), 35);
    worker.Terminate();
    // Well within the pause: a worker that slept it through would still be waiting.
    ASSERT_TRUE(worker.wait(QDeadlineTimer(20000)));
    EXPECT_TRUE(worker.Cancelled);
    // Unlike a stop during a body, this text carries no server label.
    EXPECT_EQ(worker.ErrorText, QStringLiteral("Download stopped"));
    // The countdown is reset once the worker has stopped.
    EXPECT_EQ(worker.RetryWaitSeconds.load(), 0);
    EXPECT_EQ(Server->Requests().size(), 1) << "nothing was tried again after the stop";
}

// A body of unknown size is cut off at its cap: 8 MiB for a manifest, 64 MiB for any other file.
TEST_F(FileDownloadTest, EndlessBodyOfUnknownSizeIsCutOff)
{
    // The caps work out to 8 << 20 = 8388608 bytes for the manifest case and 64 << 20 = 67108864
    // bytes for the other file.
    const struct {
        const char* Path;
        const char* Error;
        int64_t Cap;
    } cases[] = {
        {"/update/xbt/availability.xml", "Server 2: The server sent more than 8 MiB for a manifest", 8 << 20},
        {"/update/xbt/data.bin", "Server 2: The server sent more than 64 MiB for a file of unknown size", 64 << 20},
    };
    for (const auto& c : cases) {
        TFaultRule endless;
        // EndlessBody keeps sending and announces no length.
        endless.EndlessBody = true;
        Server->SetRule(S2, c.Path, endless);
        TFileDownload worker(S2, c.Path, Local("a.xml"), 4000, -1, {});
        // A longer bound, since up to 64 MiB must pass before the cut.
        ASSERT_TRUE(RunToEnd(worker, 120000));
        EXPECT_EQ(worker.ErrorText, QString::fromLatin1(c.Error));
        int64_t received = 0, expected = 0;
        worker.GetProgress(received, expected);
        // The counted bytes never exceed the cap.
        EXPECT_LE(received, c.Cap) << c.Path;
        EXPECT_FALSE(QFile::exists(worker.PartFilePath()));
        EXPECT_FALSE(QFile::exists(Local("a.xml")));
    }
}

// A server that keeps sending, but too little, cannot hold a worker: a small request ends at its
// deadline, a file when a window brings less than the floor (then it counts as broken off: an
// archive keeps its bytes and the run is repeated). The limits here are small for the test's sake.
TEST_F(FileDownloadTest, DripEndsAtTheDeadlineOrTheRateFloor)
{
    ScopedManualClock time;  // the pauses between runs pass at once
    const QByteArray content = Pattern(3000);
    const QString hash = Publish("/drip.zip", content);
    // The deadline case has an unknown size and no hash and is a single request that is not
    // repeated. The floor case is an archive, so each slow answer counts as broken off and is
    // repeated, three requests in all.
    const struct {
        const char* Name;
        uint32_t DeadlineMs;
        TRateFloor Floor;
        int64_t Size;
        const char* Error;
        int Requests;
    } cases[] = {
        {"deadline", 1000, {}, -1, "Server 2: Timeout was reached: No complete answer within 1000 ms", 1},
        {"rate floor", 0, {1000, 1000}, content.size(),
         "Server 2: Timeout was reached: Less than 1000 bytes per second arrived in 1000 ms", 3},
    };
    for (const auto& c : cases) {
        ResetHostPacing();
        Server->ClearRequests();
        TFaultRule drip;  // 100 bytes per second: 30 seconds for the whole file, never silent for long
        drip.DripBytes = 10;
        drip.DripIntervalMs = 100;
        Server->SetRule(S2, "/drip.zip", drip);
        TFileDownload worker(S2, "/drip.zip", Local("drip.zip"), 4000, c.Size, c.Size < 0 ? QString() : hash);
        // DeadlineMs and RateFloor are set after construction and before the run.
        worker.DeadlineMs = c.DeadlineMs;
        worker.RateFloor = c.Floor;
        ASSERT_TRUE(RunToEnd(worker));
        EXPECT_EQ(worker.ErrorText, QString::fromLatin1(c.Error)) << c.Name;
        const QList<TRecordedRequest> requests = Server->Requests();
        ASSERT_EQ(requests.size(), c.Requests) << c.Name;
        if (c.Requests > 1) {
            // The second request resumes from the bytes the archive kept.
            EXPECT_TRUE(requests[1].Headers.value("range").startsWith(QStringLiteral("bytes="))) << "resumed";
        }
        // No run finished, so the destination was never written.
        EXPECT_FALSE(QFile::exists(Local("drip.zip"))) << c.Name;
    }
}

TEST_F(FileDownloadTest, ShortAnnouncedLengthIsAnIncompleteDownload)
{
    ScopedManualClock time;
    const QByteArray content = Pattern(100);
    const QString hash = Publish("/j.dll", content);
    TFaultRule shortLength;
    // The answer announces 50 bytes of a 100-byte file, so the body ends short; it is reported as
    // an incomplete download and repeated up to three requests.
    shortLength.ContentLength = 50;
    Server->SetRule(S2, "/j.dll", shortLength);
    TFileDownload worker(S2, "/j.dll", Local("j.dll"), 8000, content.size(), hash);
    ASSERT_TRUE(RunToEnd(worker));
    EXPECT_EQ(worker.ErrorText, QStringLiteral("Server 2: Incomplete download"));
    EXPECT_EQ(Server->Requests().size(), 3) << "a body that ended short is repeated";
}

TEST_F(FileDownloadTest, AtMostFourTransfersRunAtOneServer)
{
    std::vector<std::unique_ptr<TFileDownload>> workers;
    TFaultRule slow;
    // 100 bytes every 150 ms, so a 1500-byte file is fifteen pieces and each answer lasts at least
    // fourteen pauses, 2100 ms.
    slow.DripBytes = 100;
    slow.DripIntervalMs = 150;
    for (int i = 0; i < 5; ++i) {
        const QString name = QStringLiteral("/k%1.dll").arg(i);
        const QString hash = Publish(name, Pattern(1500));  // fifteen pieces: at least 2.1 s each
        Server->SetRule(S2, name, slow);
        workers.push_back(std::make_unique<TFileDownload>(S2, name, Local(name.mid(1)), 8000, 1500, hash));
        workers.back()->RequestIntervalMs = 0;
        // All five workers start at once, so only the server's connection limit can space their
        // requests.
        workers.back()->start();
    }
    for (auto& worker : workers) {
        ASSERT_TRUE(RunToEnd(*worker));
        EXPECT_EQ(worker->ErrorText, QString());
    }
    // The arrival times are sorted, so index 0 is the first request and index 4 the fifth.
    QList<uint64_t> arrivals;
    for (const TRecordedRequest& request : Server->Requests())
        arrivals << request.ArrivedMs;
    ASSERT_EQ(arrivals.size(), 5);
    std::sort(arrivals.begin(), arrivals.end());
    // No answer ends sooner than fourteen of the server's pauses after its request came, however
    // busy the machine: a fourth request before that ran beside the first three, and the fifth,
    // which needs one of them to end, cannot come sooner.
    constexpr uint64_t ShortestAnswerMs = 14 * 150;
    EXPECT_LT(arrivals[3] - arrivals[0], ShortestAnswerMs) << "four run together";
    EXPECT_GE(arrivals[4] - arrivals[0], ShortestAnswerMs) << "the fifth waits for a free connection";
}

TEST_F(FileDownloadTest, SilentServerTimesOut)
{
    TFaultRule silent;
    // The server stays silent for 5000 ms. The worker ends with an error and no status, so it gave
    // up before the delayed answer came.
    silent.DelayMs = 5000;
    Server->SetRule(S2, "/h.dll", silent);
    TFileDownload worker(S2, "/h.dll", Local("h.dll"), 1000, -1, {});
    ASSERT_TRUE(RunToEnd(worker, 10000));
    EXPECT_FALSE(worker.ErrorText.isEmpty());
    EXPECT_EQ(worker.HttpStatus, 0u);
    // A host that gave no answer at all is blocked afterwards.
    EXPECT_GT(HostLimitOf(S2).BlockUntil, 0u) << "no answer at all blocks the host for 30 s";
}

TEST_F(FileDownloadTest, LockedDestinationReportsTheFileError)
{
    const QString hash = Publish("/i.dll", "data");
    QDir().mkpath(Local("i.dll/inside"));  // a folder that is not empty cannot be replaced by a file
    TFileDownload worker(S2, "/i.dll", Local("i.dll"), 8000, 4, hash);
    ASSERT_TRUE(RunToEnd(worker));
    // A file error names the destination, then a blank line, then an error code, unlike a transfer
    // error.
    EXPECT_TRUE(worker.ErrorText.contains(Local("i.dll") + QStringLiteral("\r\n\r\n"))) << worker.ErrorText.toStdString();
    EXPECT_TRUE(worker.ErrorText.contains(QStringLiteral("Error code: ")));
    // The part file is removed even though the move into place failed.
    EXPECT_FALSE(QFile::exists(worker.PartFilePath()));
}

}  // namespace
