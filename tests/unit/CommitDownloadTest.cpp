/*
 * Tests CommitDownload, which checks a downloaded part file and then moves it over its
 * destination. Size comes first, then the required checksum, then SHA-256, then the manifest root.
 * The stop callback is asked before the move. A failed check throws an Exception with a translated
 * message and leaves the part file and the old destination untouched. A file that passes replaces
 * the destination and the part file is gone. A move that fails raises EOSError naming the
 * destination and carrying an error code. The fixture computes CRC-32 and SHA-256 texts of test
 * bodies with the project's own hash classes.
 */
#include "downloads/CommitDownload.h"
#include "check/FileHash.h"
#include "check/Sha256Hash.h"
#include "platform/Exceptions.h"
#include "ScopedLanguage.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>

namespace {

class CommitDownloadTest : public TempFolderTest {
protected:
    static uint32_t Crc(const QByteArray& bytes) { return UpdateCrc32(0, bytes.constData(), static_cast<size_t>(bytes.size())); }
    static QString Sha256(const QByteArray& bytes)
    {
        TSha256Hash hash;
        hash.Update(bytes.constData(), static_cast<size_t>(bytes.size()));
        return hash.FinalText();
    }
};

TEST_F(CommitDownloadTest, ChecksFailInTheirOrderAndLeaveTheDestinationAlone)
{
    // With the UI in Greek, each expected English text is passed through TranslateTo, which shows
    // that the errors come out translated.
    ScopedLanguage greek(ulGreek);
    const QByteArray body = "<Config/>";
    const QString hash = HashText(static_cast<int32_t>(Crc(body)));
    const QString sha256 = Sha256(body);
    QString otherSha256 = sha256;
    // Flips only the last hex digit between 0 and 1, so otherSha256 differs from the real digest
    // in exactly one place.
    otherSha256[63] = otherSha256[63] == u'0' ? u'1' : u'0';
    const QString shaMismatch = QStringLiteral("The file does not match the SHA-256 of the signed manifest");
    // In each row Check holds the expected size, the required checksum, whether a manifest root is
    // demanded, and the required SHA-256. Pairing a wrong earlier field with a wrong later one
    // shows which check is reported first.
    const struct {
        const char* Name;
        int64_t Received;
        QString ReceivedSha256;  // what the sink computed; empty when it computed none
        TDownloadCheck Check;
        bool Stop;
        QString Error;
    } cases[] = {
        {"size", 8, sha256, {9, hash, false, sha256}, false, "Manifest size mismatch"},
        {"size before checksum", 8, {}, {9, QStringLiteral("1"), false, {}}, false, "Manifest size mismatch"},
        {"checksum", 9, {}, {9, QStringLiteral("12345"), false, {}}, false, "Manifest checksum mismatch"},
        {"checksum before SHA-256", 9, otherSha256, {9, QStringLiteral("12345"), false, sha256}, false, "Manifest checksum mismatch"},
        {"SHA-256 of a file with the right size and checksum", 9, sha256, {9, hash, false, otherSha256}, false, shaMismatch},
        {"SHA-256 asked for but not computed", 9, {}, {9, hash, false, sha256}, false, shaMismatch},
        {"SHA-256 of a manifest before its root", 9, otherSha256, {-1, {}, true, sha256}, false, shaMismatch},
        {"manifest root", 9, {}, {-1, {}, true, {}}, false, "Invalid server manifest"},
        {"stop before the move", 9, sha256, {9, hash, false, sha256}, true, "Download stopped"},
    };
    for (const auto& c : cases) {
        // Rows that demand a manifest root get a body whose root element differs in case, which
        // the root check rejects; the other rows get the valid body.
        WriteBytes(PathOf("part"), c.Check.ManifestRoot ? QByteArray("<config/>") : body);
        WriteBytes(PathOf("target"), "old");
        try {
            // The CRC passed is always that of the real body, so only Received, ReceivedSha256,
            // Check and Stop decide which check fails.
            CommitDownload(PathOf("part"), PathOf("target"), c.Received, Crc(body), c.ReceivedSha256, c.Check, [&] { return c.Stop; });
            ADD_FAILURE() << c.Name << ": no error raised";
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), TranslateTo(ulGreek, c.Error)) << c.Name;
        }
        // Whatever check failed, the old destination and the part file both survive.
        EXPECT_EQ(ReadBytes(PathOf("target")), QByteArray("old")) << c.Name;
        EXPECT_TRUE(QFile::exists(PathOf("part"))) << c.Name;
    }
}

TEST_F(CommitDownloadTest, VerifiedFileReplacesTheDestinationOrReportsTheFileError)
{
    const QByteArray body = "<PROJECTS/>";
    const QString hash = HashText(static_cast<int32_t>(Crc(body)));
    const QString sha256 = Sha256(body);
    const struct {
        QString Required;
        QString RequiredSha256;
    } cases[] = {{hash, {}}, {hash.toLower(), {}}, {QStringLiteral("0"), {}}, {{}, {}}, {hash, sha256}, {hash, sha256.toUpper()}};
    for (const auto& c : cases) {
        WriteBytes(PathOf("part"), body);
        WriteBytes(PathOf("target"), "old");
        // A manifest root is demanded here and the <PROJECTS/> body passes it; an empty stop
        // callback is accepted.
        CommitDownload(PathOf("part"), PathOf("target"), body.size(), Crc(body), sha256, {body.size(), c.Required, true, c.RequiredSha256},
                       {});
        EXPECT_EQ(ReadBytes(PathOf("target")), body) << c.Required.toStdString() << " " << c.RequiredSha256.toStdString();
        EXPECT_FALSE(QFile::exists(PathOf("part")));
    }

    WriteBytes(PathOf("part"), body);
    QDir().mkpath(PathOf("folder/inside"));  // a folder that is not empty cannot be replaced by a file
    try {
        CommitDownload(PathOf("part"), PathOf("folder"), body.size(), Crc(body), QString(), {body.size(), hash, false, {}}, {});
        ADD_FAILURE() << "no error raised";
    } catch (const EOSError& error) {
        // The message starts with the destination path and a blank line, then includes the OS
        // error code.
        EXPECT_TRUE(error.Message().startsWith(PathOf("folder") + QStringLiteral("\r\n\r\n")));
        EXPECT_TRUE(error.Message().contains(QStringLiteral("Error code: ")));
    }
    // A move that fails after the checks pass still leaves the verified part file in place.
    EXPECT_TRUE(QFile::exists(PathOf("part")));
}

}  // namespace
