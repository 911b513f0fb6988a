#include "downloads/CommitDownload.h"
#include "check/FileHash.h"
#include "platform/Exceptions.h"
#include "ScopedLanguage.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>

namespace {

class CommitDownloadTest : public TempFolderTest {
protected:
    static uint32_t Crc(const QByteArray& bytes) { return UpdateCrc32(0, bytes.constData(), static_cast<size_t>(bytes.size())); }
};

TEST_F(CommitDownloadTest, ChecksFailInTheirOrderAndLeaveTheDestinationAlone)
{
    ScopedLanguage greek(ulGreek);
    const QByteArray body = "<Config/>";
    const QString hash = HashText(static_cast<int32_t>(Crc(body)));
    const struct {
        const char* Name;
        int64_t Received;
        TDownloadCheck Check;
        bool Stop;
        const char* Error;
    } cases[] = {
        {"size", 8, {9, hash, false}, false, "Manifest size mismatch"},
        {"size before checksum", 8, {9, QStringLiteral("1"), false}, false, "Manifest size mismatch"},
        {"checksum", 9, {9, QStringLiteral("12345"), false}, false, "Manifest checksum mismatch"},
        {"manifest root", 9, {-1, {}, true}, false, "Invalid server manifest"},
        {"stop before the move", 9, {9, hash, false}, true, "Download stopped"},
    };
    for (const auto& c : cases) {
        WriteBytes(PathOf("part"), c.Check.ManifestRoot ? QByteArray("<config/>") : body);
        WriteBytes(PathOf("target"), "old");
        try {
            CommitDownload(PathOf("part"), PathOf("target"), c.Received, Crc(body), c.Check, [&] { return c.Stop; });
            ADD_FAILURE() << c.Name << ": no error raised";
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), TranslateTo(ulGreek, QString::fromLatin1(c.Error))) << c.Name;
        }
        EXPECT_EQ(ReadBytes(PathOf("target")), QByteArray("old")) << c.Name;
        EXPECT_TRUE(QFile::exists(PathOf("part"))) << c.Name;
    }
}

TEST_F(CommitDownloadTest, VerifiedFileReplacesTheDestinationOrReportsTheFileError)
{
    const QByteArray body = "<PROJECTS/>";
    const QString hash = HashText(static_cast<int32_t>(Crc(body)));
    for (const QString& required : {hash, hash.toLower(), QStringLiteral("0"), QString()}) {
        WriteBytes(PathOf("part"), body);
        WriteBytes(PathOf("target"), "old");
        CommitDownload(PathOf("part"), PathOf("target"), body.size(), Crc(body), {body.size(), required, true}, {});
        EXPECT_EQ(ReadBytes(PathOf("target")), body) << required.toStdString();
        EXPECT_FALSE(QFile::exists(PathOf("part")));
    }

    WriteBytes(PathOf("part"), body);
    QDir().mkpath(PathOf("folder/inside"));  // a folder that is not empty cannot be replaced by a file
    try {
        CommitDownload(PathOf("part"), PathOf("folder"), body.size(), Crc(body), {body.size(), hash, false}, {});
        ADD_FAILURE() << "no error raised";
    } catch (const EOSError& error) {
        EXPECT_TRUE(error.Message().startsWith(PathOf("folder") + QStringLiteral("\r\n\r\n")));
        EXPECT_TRUE(error.Message().contains(QStringLiteral("Error code: ")));
    }
    EXPECT_TRUE(QFile::exists(PathOf("part")));
}

}  // namespace
