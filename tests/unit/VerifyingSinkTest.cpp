/*
 * Tests TVerifyingSink, which receives an HTTP head and then pieces of body into a TPartFile. It
 * checks the status, Content-Range and Content-Length against the bytes kept from an earlier
 * attempt and the expected size. It keeps a CRC-32, and on request a SHA-256, over the whole file,
 * reports progress, and ends the body at a size cap or on a stop request. A Failure text tells
 * why, and for some refusals the part file is deleted.
 */
#include "check/FileHash.h"
#include "downloads/VerifyingSink.h"
#include "ScopedLanguage.h"
#include "TestFiles.h"

#include <QCryptographicHash>
#include <QFile>

namespace {

// The sink driven as libcurl drives it: a head, then pieces of body.
class VerifyingSinkTest : public TempFolderTest {
protected:
    QString Part() const { return PathOf(QStringLiteral("f.zip.download-part")); }
    // Builds a head in the field order status, Retry-After, Content-Length, Content-Range. Empty
    // strings stand for absent headers.
    static THttpResponseHead Head(uint32_t status, const char* length = "", const char* range = "", const char* retryAfter = "")
    {
        return {status, QString::fromLatin1(retryAfter), QString::fromLatin1(length), QString::fromLatin1(range)};
    }
    // CRC-32 of the whole content from a zero start, the value a sink must reach however the bytes
    // arrived.
    static uint32_t Crc(const QByteArray& bytes) { return UpdateCrc32(0, bytes.constData(), static_cast<size_t>(bytes.size())); }
};

// A refusal before the body leaves the kept bytes alone, unless the answer was about them and
// invalid: then they are deleted, or every later attempt would ask for the same range again.
TEST_F(VerifyingSinkTest, RefusedHeadsEndTheTransferWithTheirReason)
{
    const struct {
        const char* Name;
        bool KeptBytes;  // five bytes of an earlier attempt: the request resumes at 5
        THttpResponseHead Head;
        const char* Failure;
        bool Deleted;
    } cases[] = {
        {"not found", true, Head(404), "HTTP 404", false},
        {"rejection", false, Head(429, "", "", "300"), "HTTP 429", false},
        {"range not asked for", false, Head(206, "10", "bytes 0-9/10"), "Invalid Content-Range response", false},
        {"other range", true, Head(206, "6", "bytes 4-9/10"), "Invalid Content-Range response", true},
        {"other total", true, Head(206, "5", "bytes 5-9/11"), "Invalid Content-Range response", true},
        {"length past the largest size", true, Head(206, "9223372036854775807", "bytes 5-9/10"),
         "Invalid Content-Length response", true},
        {"length past the largest size, whole answer", true, Head(200, "9223372036854775807"), nullptr, false},
    };
    for (const auto& c : cases) {
        QFile::remove(Part());
        if (c.KeptBytes)
            WriteBytes(Part(), "01234");
        {
            TPartFile part(Part(), true, 10);
            // The first limit, 10, is the required size of the file.
            TVerifyingSink sink(part, {10, 0, 0}, {}, {});
            if (!c.Failure) {
                // Accepted: the length cannot be reached, and the body is checked as it comes.
                EXPECT_TRUE(sink.OnHead(c.Head)) << c.Name;
                EXPECT_TRUE(sink.OnBody("0123456789", 10));
                EXPECT_FALSE(sink.Complete()) << c.Name;
                part.KeepIfResumable();
                continue;
            }
            EXPECT_FALSE(sink.OnHead(c.Head)) << c.Name;
            EXPECT_EQ(sink.Failure(), QString::fromLatin1(c.Failure)) << c.Name;
            EXPECT_EQ(sink.HttpStatus(), c.Head.Status);
            // Retry-After "300" must come back as 300 seconds. An absent header reads as 0.
            EXPECT_EQ(sink.RetryAfterSeconds(), c.Head.RetryAfter.toLongLong());
        }
        // Checked after the sink and the part file have gone out of scope.
        if (c.Deleted)
            EXPECT_FALSE(QFile::exists(Part())) << c.Name;
        else
            EXPECT_EQ(ReadBytes(Part()), c.KeptBytes ? QByteArray("01234") : QByteArray()) << c.Name << ": the kept bytes stay as they were";
    }
}

TEST_F(VerifyingSinkTest, ResumedBodyContinuesTheChecksumOfTheKeptBytes)
{
    const QByteArray content = "0123456789";
    WriteBytes(Part(), content.left(4));
    QList<QPair<int64_t, int64_t>> progress;
    TPartFile part(Part(), true, 10);
    TVerifyingSink sink(part, {10, 0, 0}, {}, [&](int64_t received, int64_t expected) { progress.append({received, expected}); });
    // Four bytes are kept, so the answer covers bytes 4-9: a length of 6 out of a total of 10.
    ASSERT_TRUE(sink.OnHead(Head(206, "6", "bytes 4-9/10")));
    ASSERT_TRUE(sink.OnBody(content.constData() + 4, 3));
    EXPECT_FALSE(sink.Complete()) << "three bytes are missing";
    ASSERT_TRUE(sink.OnBody(content.constData() + 7, 3));
    part.Close();
    EXPECT_TRUE(sink.Complete());
    EXPECT_EQ(sink.Received(), 10);
    EXPECT_EQ(sink.Crc(), Crc(content));
    EXPECT_EQ(ReadBytes(Part()), content);
    // Progress counts the kept bytes: 4 at the head, then 7 and 10 after each three-byte piece.
    EXPECT_EQ(progress, (QList<QPair<int64_t, int64_t>>{{4, 10}, {7, 10}, {10, 10}}));

    // A whole answer to the range request starts the file again.
    TVerifyingSink whole(part, {10, 0, 0}, {}, {});
    ASSERT_TRUE(whole.OnHead(Head(200, "10")));
    ASSERT_TRUE(whole.OnBody(content.constData(), 10));
    part.Close();
    EXPECT_EQ(whole.Crc(), Crc(content));
    EXPECT_EQ(ReadBytes(Part()), content);
}

// With a pinned key the sink also computes the SHA-256 of the whole file: of a fresh body, of the
// bytes kept by an earlier attempt followed by the rest, and of a whole answer to a range request,
// which starts the file again. Without being asked it computes none.
TEST_F(VerifyingSinkTest, Sha256CoversTheWholeFileWithTheKeptBytes)
{
    // 196731 bytes: more than three 65536-byte blocks, so a kept prefix spans several reads of the
    // file.
    QByteArray content(3 * 65536 + 123, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 + i / 301);
    const QString reference = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    const int64_t size = content.size();
    const QByteArray length = QByteArray::number(size);
    const struct {
        const char* Name;
        qsizetype Kept;  // bytes of an earlier attempt in the part file
        THttpResponseHead Head;
        bool Wanted;
    } cases[] = {
        {"fresh body", 0, Head(200, length.constData()), true},
        {"kept prefix of several reads and the rest", 2 * 65536 + 5, {}, true},
        {"whole answer to a range request", 1000, Head(200, length.constData()), true},
        {"not asked for", 0, Head(200, length.constData()), false},
    };
    for (const auto& c : cases) {
        QFile::remove(Part());
        if (c.Kept > 0)
            WriteBytes(Part(), content.left(c.Kept));
        TPartFile part(Part(), true, size);
        TVerifyingSink sink(part, {size, 0, 0}, {}, {});
        if (c.Wanted)
            sink.EnableSha256();
        THttpResponseHead head = c.Head;
        // A zero status marks the case whose 206 head is built from Kept. With Kept 131077 it has
        // a length of 65654 and the range "bytes 131077-196730/196731".
        if (head.Status == 0)
            head = Head(206, QByteArray::number(size - c.Kept).constData(),
                        QStringLiteral("bytes %1-%2/%3").arg(c.Kept).arg(size - 1).arg(size).toLatin1().constData());
        ASSERT_TRUE(sink.OnHead(head)) << c.Name;
        // A 200 answer restarts at byte 0 even when 1000 bytes were kept.
        const qsizetype from = head.Status == 206 ? c.Kept : 0;
        // Sent in 40000-byte pieces, which do not line up with the kept prefix or the 65536-byte
        // blocks.
        for (qsizetype at = from; at < size; at += 40000)
            ASSERT_TRUE(sink.OnBody(content.constData() + at, static_cast<size_t>(std::min<qsizetype>(40000, size - at)))) << c.Name;
        part.Close();
        EXPECT_TRUE(sink.Complete()) << c.Name;
        EXPECT_EQ(sink.Crc(), Crc(content)) << c.Name;
        EXPECT_EQ(sink.Sha256Text(), c.Wanted ? reference : QString()) << c.Name;
        EXPECT_EQ(sink.Sha256Text(), c.Wanted ? reference : QString()) << c.Name << ": asked again, the same digest";
        EXPECT_EQ(ReadBytes(Part()), content) << c.Name;
        // Removes the part file before the next case.
        part.Discard();
    }
}

TEST_F(VerifyingSinkTest, CapsAndStopEndTheBody)
{
    ScopedLanguage spanish(ulSpanish);
    // 600-byte pieces: against a limit of 1000, the second piece would bring the count to 1200 and
    // must be refused.
    const QByteArray piece(600, 'x');
    const struct {
        const char* Name;
        TSinkLimits Limits;
        bool Stop;
        QString Failure;
        bool Discarded;
    } cases[] = {
        {"more than the manifest's size", {1000, 0, 0}, false, TranslateTo(ulSpanish, QStringLiteral("Manifest size mismatch")), true},
        {"a probe's limit", {-1, 1000, 1 << 20}, false, QStringLiteral("Server probe size limit exceeded"), false},
        {"unknown size", {-1, 0, 1 << 20}, false, QStringLiteral("The server sent more than 1 MiB for a file of unknown size"), false},
        {"stop", {-1, 0, 0}, true, TranslateTo(ulSpanish, QStringLiteral("Download stopped")), false},
    };
    for (const auto& c : cases) {
        // Four bytes kept each time. Head(200) then restarts the file, and only a manifest size
        // mismatch deletes the part file.
        WriteBytes(Part(), "kept");
        bool stop = false;
        {
            TPartFile part(Part(), true, 1 << 30);
            TVerifyingSink sink(part, c.Limits, [&] { return stop; }, {});
            ASSERT_TRUE(sink.OnHead(Head(200))) << c.Name;
            int64_t sent = 0;
            // Sends pieces until the sink refuses one, or until 2 MiB have gone out in case no cap
            // ever applies.
            while (sent < (2 << 20) && sink.OnBody(piece.constData(), static_cast<size_t>(piece.size()))) {
                sent += piece.size();
                // The stop request is raised only after the first piece was accepted, so the next
                // piece is the one refused.
                stop = c.Stop;
            }
            EXPECT_EQ(sink.Failure(), c.Failure) << c.Name;
            // Received never passes the required size or, when there is none, 1 MiB.
            EXPECT_LE(sink.Received(), c.Limits.RequiredSize >= 0 ? c.Limits.RequiredSize : 1 << 20) << c.Name;
        }
        EXPECT_EQ(!QFile::exists(Part()), c.Discarded) << c.Name;
    }
}

}  // namespace
