/*
 * Tests TGrowingFileSha256, which hashes a file while it is still being written. The writer calls
 * Advance with the size written so far after each write, then Finish with the expected size, and
 * gets the hex SHA-256 of the whole file. Results are compared with QCryptographicHash over the
 * same bytes. Error cases cover a file shorter than expected and a missing file, and the last case
 * drops a hasher part-way.
 */
#include "check/GrowingFileSha256.h"
#include "platform/Exceptions.h"
#include "platform/WritableFile.h"
#include "TestFiles.h"

#include <QCryptographicHash>

#include <random>

namespace {

class GrowingFileSha256Test : public TempFolderTest {};

// Seeded, so each call with the same seed gives the same bytes on every run.
QByteArray RandomBytes(qsizetype size, unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

QString Reference(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Written as a download worker writes: pieces of uneven sizes, each announced after its write,
// from a fresh file and from a prefix kept by an earlier attempt.
TEST_F(GrowingFileSha256Test, HashOfTheWholeFileWhileItIsWritten)
{
    const QByteArray bytes = RandomBytes((5 << 20) + 4321, 3);
    // With kept 0 the file is created. Otherwise its first bytes are already on disk and writing
    // resumes at that offset, so the hasher also has to read a prefix for which Advance was never
    // called.
    for (const qsizetype kept : {qsizetype(0), qsizetype(1), qsizetype(700000)}) {
        const QString path = PathOf(QStringLiteral("part-%1").arg(kept));
        TWritableFile file;
        if (kept > 0)
            WriteBytes(path, bytes.left(kept));
        ASSERT_EQ(kept == 0 ? file.Create(path) : file.OpenAt(path, kept), 0);
        TGrowingFileSha256 hash(path);
        std::mt19937 random(static_cast<unsigned>(kept));
        for (qsizetype at = kept; at < bytes.size();) {
            // Pieces of 1 to 70000 bytes, cut short at the end of the data.
            const qsizetype piece = std::min<qsizetype>(1 + random() % 70000, bytes.size() - at);
            ASSERT_EQ(file.Write(bytes.constData() + at, static_cast<size_t>(piece)), 0);
            at += piece;
            hash.Advance(at);
        }
        ASSERT_EQ(file.Close(), 0);
        EXPECT_EQ(hash.Finish(bytes.size()), Reference(bytes)) << "kept " << kept;
    }
}

TEST_F(GrowingFileSha256Test, EmptyShortAndMissingFiles)
{
    WriteBytes(PathOf("empty"), {});
    // An empty file needs no Advance: Finish(0) gives the hash of no bytes.
    EXPECT_EQ(TGrowingFileSha256(PathOf("empty")).Finish(0), Reference({}));

    WriteBytes(PathOf("short"), "12345");
    TGrowingFileSha256 shortFile(PathOf("short"));
    shortFile.Advance(5);
    EXPECT_THROW(shortFile.Finish(6), Exception) << "a file that lost bytes never hashes as complete";

    try {
        TGrowingFileSha256(PathOf("missing")).Finish(0);
        ADD_FAILURE() << "no error";
    } catch (const EOSError& error) {
        EXPECT_TRUE(error.Message().contains(PathOf("missing"))) << error.Message().toStdString();
    }

    // A stopped download drops the hash half-way; the hasher thread ends with it.
    WriteBytes(PathOf("stopped"), RandomBytes(3 << 20, 5));
    TGrowingFileSha256 stopped(PathOf("stopped"));
    // Destroyed while 3 MiB are announced and Finish is not called; the test only needs this to
    // end without hanging.
    stopped.Advance(3 << 20);
}

}  // namespace
