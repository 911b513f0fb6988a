/*
 * Checks the SHA-256 code against QCryptographicHash. TSha256Hash is fed in pieces of many sizes,
 * and FileSha256 runs on files of several sizes and on paths that cannot be read. SameSha256Text
 * compares hex digests without case. TBackgroundSha256 hashes on its own thread through a fixed
 * number of blocks. Seeded random data keeps every run the same.
 */
#include "check/BackgroundSha256.h"
#include "check/Sha256Hash.h"
#include "platform/Exceptions.h"
#include "TestFiles.h"

#include <QCryptographicHash>

#include <random>

namespace {

class Sha256HashTest : public TempFolderTest {};

// A seeded mt19937 gives the same bytes on every run; the char cast keeps the low 8 bits of each
// output.
QByteArray RandomBytes(qsizetype size, unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

// The reference digest as lowercase hex, the form FinalText is compared with.
QString Reference(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

TEST(Sha256TextTest, KnownVectors)
{
    // Well-known digests for empty input, "abc", a 56-byte message and a million 'a' bytes.
    const struct {
        QByteArray Input;
        const char* Digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {QByteArray(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // One object serves every case, so FinalText must reset it. Otherwise each later digest would
    // cover the earlier inputs as well.
    TSha256Hash hash;
    for (const auto& c : cases) {
        hash.Update(c.Input.constData(), static_cast<size_t>(c.Input.size()));
        EXPECT_EQ(hash.FinalText(), QString::fromLatin1(c.Digest)) << "input of " << c.Input.size() << " bytes";
    }
    EXPECT_TRUE(SameSha256Text(QStringLiteral("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"),
                               QString::fromLatin1(cases[1].Digest)));
    EXPECT_FALSE(SameSha256Text(QString::fromLatin1(cases[0].Digest), QString::fromLatin1(cases[1].Digest)));
}

TEST_F(Sha256HashTest, OddPiecesAndFilesHashAsOneWhole)
{
    // 3 MiB plus 12345 bytes, so the end lands on neither a 64-byte block nor a 64 KiB boundary:
    // 12345 mod 64 is 57.
    const QByteArray bytes = RandomBytes((3 << 20) + 12345, 13);
    const QString expected = Reference(bytes);
    // Piece sizes straddle the 64-byte block of SHA-256: one below, equal and one above. 4097 and
    // 65537 go one past 4 KiB and 64 KiB.
    for (const qsizetype piece : {qsizetype(1), qsizetype(63), qsizetype(64), qsizetype(65), qsizetype(4097), qsizetype(65537)}) {
        // The one-byte pieces run over a shorter prefix to keep the test quick.
        const qsizetype total = piece == 1 ? 100000 : bytes.size();
        TSha256Hash hash;
        for (qsizetype at = 0; at < total; at += piece)
            hash.Update(bytes.constData() + at, static_cast<size_t>(std::min(piece, total - at)));
        EXPECT_EQ(hash.FinalText(), piece == 1 ? Reference(bytes.left(total)) : expected) << "pieces of " << piece;
    }
    // Sizes 0, one below, at and one above 65536, and the whole set, are each written over the
    // same file and hashed from disk.
    for (const qsizetype size : {qsizetype(0), qsizetype(65535), qsizetype(65536), qsizetype(65537), bytes.size()}) {
        WriteBytes(PathOf("data"), bytes.left(size));
        EXPECT_EQ(FileSha256(PathOf("data")), Reference(bytes.left(size))) << "file of " << size << " bytes";
    }
}

TEST_F(Sha256HashTest, MissingOrUnreadableFileRaisesAnErrorNamingIt)
{
    // A missing path and a folder must each raise EOSError whose message contains the path and
    // whose error code is not 0.
    for (const QString& path : {PathOf("missing"), Folder()}) {
        try {
            FileSha256(path);
            ADD_FAILURE() << path.toStdString() << ": no error";
        } catch (const EOSError& error) {
            EXPECT_TRUE(error.Message().contains(path)) << error.Message().toStdString();
            EXPECT_NE(error.ErrorCode(), 0);
        }
    }
}

// The hash on its own thread gives the same digest however the pieces fall on its blocks: none,
// a block exactly, one byte across, more than all its blocks at once, and a long run of odd pieces
// that keeps the caller waiting for free blocks. Dropped half-way it ends without hanging.
TEST(BackgroundSha256Test, SameDigestWhateverThePiecesAndDroppedHalfWay)
{
    // BlockCount + 3 blocks plus 777 bytes is more than all the blocks hold at once, so the caller
    // has to wait for blocks to come free.
    constexpr qsizetype Block = TBackgroundSha256::BlockSize;
    const QByteArray bytes = RandomBytes(Block * (TBackgroundSha256::BlockCount + 3) + 777, 29);
    const struct {
        const char* Name;
        QList<qsizetype> Pieces;  // sizes in order; the last repeats until the bytes run out
    } cases[] = {
        {"nothing", {0}},
        {"one block", {Block, 0}},
        {"one block and one byte", {Block, 1, 0}},
        {"one byte short of a block, then two", {Block - 1, 2, 0}},
        {"everything at once", {bytes.size()}},
        {"odd pieces", {65537}},
    };
    for (const auto& c : cases) {
        TBackgroundSha256 hash;
        qsizetype at = 0;
        for (qsizetype i = 0; at < bytes.size(); ++i) {
            // An index past the end of the list reuses its last size.
            const qsizetype piece = c.Pieces[std::min(i, c.Pieces.size() - 1)];
            // A last size of 0 ends the feed early, so "nothing", "one block" and the like hash
            // only part of the data. A non-zero last size repeats until the bytes run out.
            if (piece == 0 && i >= c.Pieces.size() - 1)
                break;
            // The final piece is cut to what is left.
            const qsizetype count = std::min(piece, bytes.size() - at);
            hash.Update(bytes.constData() + at, static_cast<size_t>(count));
            at += count;
        }
        // The reference covers only the bytes actually fed, bytes.left(at).
        EXPECT_EQ(hash.FinalText(), Reference(bytes.left(at))) << c.Name;
    }

    auto dropped = std::make_unique<TBackgroundSha256>();
    dropped->Update(bytes.constData(), static_cast<size_t>(bytes.size()));
    // No FinalText is called: the destructor alone must finish the thread while blocks from the
    // large Update may still be pending.
    dropped.reset();
}

}  // namespace
