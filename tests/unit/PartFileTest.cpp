/*
 * Tests TPartFile, the file a download writes its bytes to. On construction it measures the bytes
 * of an earlier attempt to offer a resume offset. Open starts at that offset or afresh and returns
 * an error text, and on destruction the file is kept or deleted depending on whether it is
 * resumable and on KeepIfResumable or Discard being called first. A third test plants a symbolic
 * link at the part file's name and checks that its target is never written.
 */
#include "downloads/PartFile.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

class PartFileTest : public TempFolderTest {};

// Whether the bytes of an earlier attempt are resumed, and whether the file survives the attempt.
TEST_F(PartFileTest, ResumeDecisionAndKeepOrDeleteOnTheWayOut)
{
    // The last call made on the part file before it is destroyed: none, KeepIfResumable or
    // Discard.
    enum TLastWord { None, Keep, Discard };
    // A resumable file with fewer bytes than the expected 100 resumes at their count, and a plain
    // file starts at 0. A file already as large as expected also starts at 0, yet it survives when
    // nothing is said. A plain file is deleted even when asked to keep, and a new archive file
    // survives only when asked to.
    const struct {
        const char* Name;
        bool Resumable;
        QByteArray Existing;  // empty: no file before the attempt
        bool Write;
        TLastWord Word;
        int64_t Offset;
        bool Survives;
    } cases[] = {
        {"plain file, no word", false, "0123456789", true, None, 0, false},
        {"plain file asked to keep", false, "0123456789", true, Keep, 0, false},
        {"archive, new file, no word", true, {}, true, None, 0, false},
        {"archive, new file, broke off", true, {}, true, Keep, 0, true},
        {"archive with earlier bytes, no word", true, "0123456789", false, None, 10, true},
        {"archive with earlier bytes, discarded", true, "0123456789", false, Discard, 10, false},
        {"archive already whole", true, QByteArray(100, 'x'), false, None, 0, true},
    };
    // Each case starts from a removed path or freshly written bytes; the inner scope destroys the
    // part file before the path is checked.
    for (const auto& c : cases) {
        const QString path = PathOf(QStringLiteral("a.zip.download-part"));
        QFile::remove(path);
        if (!c.Existing.isEmpty())
            WriteBytes(path, c.Existing);
        {
            TPartFile part(path, c.Resumable, 100);
            EXPECT_EQ(part.ResumeOffset(), c.Offset) << c.Name;
            if (c.Write) {
                ASSERT_EQ(part.Open(0), QString()) << c.Name;
                // Write returns 0 on success.
                EXPECT_EQ(part.Write("abc", 3), 0);
            }
            if (c.Word == Keep)
                part.KeepIfResumable();
            else if (c.Word == Discard)
                part.Discard();
        }
        EXPECT_EQ(QFile::exists(path), c.Survives) << c.Name;
    }
}

TEST_F(PartFileTest, OpeningAtAnOffsetKeepsThePrefixAndAtZeroStartsAfresh)
{
    const QString path = PathOf(QStringLiteral("b.zip.download-part"));
    WriteBytes(path, "0123456789");
    {
        TPartFile part(path, true, 100);
        // Opening at 4 keeps the first four bytes and cuts the rest before writing, which leaves
        // 0123abc.
        ASSERT_EQ(part.Open(4), QString());
        EXPECT_EQ(part.Write("abc", 3), 0);
        part.Close();
        EXPECT_EQ(ReadBytes(path), QByteArray("0123abc"));
        // Opening at 0 truncates the file, so only the new bytes remain.
        ASSERT_EQ(part.Open(0), QString());
        EXPECT_EQ(part.Write("xy", 2), 0);
        part.Close();
        EXPECT_EQ(ReadBytes(path), QByteArray("xy"));
    }
    // Its folder does not exist, so opening fails. The failure comes back as a message, with a
    // different wording for creating at 0 and opening at an offset.
    TPartFile blocked(PathOf(QStringLiteral("no-folder/c.download-part")), false, -1);
    EXPECT_TRUE(blocked.Open(0).startsWith(QStringLiteral("Cannot create file \"") + PathOf("no-folder/c.download-part")));
    EXPECT_TRUE(blocked.Open(5).startsWith(QStringLiteral("Cannot open file \"")));
}

// A link planted at the part file's fixed name is never written through, whether the attempt
// starts afresh or would continue at an offset, and whatever becomes of the attempt.
TEST_F(PartFileTest, PlantedLinkIsNeverWrittenThrough)
{
    const QString victim = PathOf(QStringLiteral("outside/victim"));
    QDir().mkpath(PathOf(QStringLiteral("outside")));
    const QString path = PathOf(QStringLiteral("c.zip.download-part"));
    // Every mix of resumable or not and starting at 0 or at 4 is tried with a fresh link each
    // time.
    for (const bool resumable : {false, true}) {
        for (const int64_t offset : {int64_t(0), int64_t(4)}) {
            WriteBytes(victim, "precious bytes");
            QFile::remove(path);
            // The part path becomes a symbolic link to a file outside before each attempt.
            ASSERT_TRUE(QFile::link(victim, path));
            {
                TPartFile part(path, resumable, 100);
                // The link is not measured as earlier bytes, so there is nothing to resume.
                EXPECT_EQ(part.ResumeOffset(), 0) << "a link is no part file";
                const QString failure = part.Open(offset);
                if (offset == 0) {
                    ASSERT_EQ(failure, QString());
                    EXPECT_EQ(part.Write("abc", 3), 0);
                    // Asking to keep must still not leave the link in place or write through it.
                    part.KeepIfResumable();  // the transfer broke off
                } else {
                    EXPECT_TRUE(failure.startsWith(QStringLiteral("Cannot open file \""))) << failure.toStdString();
                }
            }
            EXPECT_EQ(ReadBytes(victim), QByteArray("precious bytes")) << resumable << " " << offset;
            // In every case the link itself is gone or replaced, so no later attempt can write
            // through it either.
            EXPECT_FALSE(QFileInfo(path).isSymLink()) << resumable << " " << offset;
        }
    }
}

}  // namespace
