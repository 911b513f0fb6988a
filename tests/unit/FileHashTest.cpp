#include "check/FileHash.h"
#include "platform/Exceptions.h"
#include "TestFiles.h"

#include <zlib.h>

#include <QFile>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

class FileHashTest : public TempFolderTest {};

QByteArray RandomBytes(qsizetype size, unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

int32_t ZlibCrc(const QByteArray& bytes)
{
    return static_cast<int32_t>(crc32(0L, reinterpret_cast<const Bytef*>(bytes.constData()), static_cast<uInt>(bytes.size())));
}

TEST_F(FileHashTest, CheckValueOfTheNineDigitsIsNegativeDecimalText)
{
    WriteBytes(PathOf("digits"), "123456789");
    EXPECT_EQ(static_cast<uint32_t>(FileHash(PathOf("digits"))), 0xCBF43926u);
    EXPECT_EQ(HashText(FileHash(PathOf("digits"))), QStringLiteral("-873187034"));
}

TEST_F(FileHashTest, MissingPathFolderAndEmptyFileGiveZero)
{
    WriteBytes(PathOf("empty"), {});
    EXPECT_EQ(FileHash(PathOf("missing")), 0);
    EXPECT_EQ(FileHash(PathOf("empty")), 0);
    EXPECT_EQ(FileHash(Folder()), 0);
    EXPECT_FALSE(ExistingFileHash(PathOf("missing")).has_value());
    EXPECT_EQ(ExistingFileHash(PathOf("empty")), 0);
}

TEST_F(FileHashTest, ChunkBoundariesHashAsOnePiece)
{
    // The last three sizes take the block-sharing path for large files (a short last block included).
    for (const qsizetype size : {qsizetype(1), qsizetype(32767), qsizetype(32768), qsizetype(32769),
                                 qsizetype(65536 * 3 + 17), qsizetype(17 << 20), qsizetype((19 << 20) + 12345),
                                 qsizetype((41 << 20) + 1)}) {
        const QByteArray bytes = RandomBytes(size, static_cast<unsigned>(size));
        WriteBytes(PathOf("data"), bytes);
        EXPECT_EQ(FileHash(PathOf("data")), ZlibCrc(bytes)) << "size " << size;
    }
}

TEST(UpdateCrc32Test, ContinuesARunningChecksumLikeZlib)
{
    const QByteArray bytes = RandomBytes(100000, 7);
    uint32_t running = 0;
    for (qsizetype at = 0; at < bytes.size(); at += 333)
        running = UpdateCrc32(running, bytes.constData() + at, static_cast<size_t>(std::min<qsizetype>(333, bytes.size() - at)));
    EXPECT_EQ(static_cast<int32_t>(running), ZlibCrc(bytes));
    EXPECT_EQ(UpdateCrc32(0, nullptr, 0), 0u);
}

TEST(FileHashErrorTest, UnreadableFileRaisesItsError)
{
    // The kernel refuses to read a process's memory at address 0: a file that opens but fails.
    try {
        FileHash(QStringLiteral("/proc/self/mem"));
        FAIL() << "no error raised";
    } catch (const EOSError& error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("/proc/self/mem")));
        EXPECT_NE(error.ErrorCode(), 0);
    }
}

// Only regular files are hashed: a pipe or a device at a path is an unreadable file with a clear
// error, and the hash never waits on it (a pipe without a writer would block its reader) nor reads
// it without end.
TEST_F(FileHashTest, PipesAndDevicesAreUnreadableFiles)
{
    const QString pipe = PathOf(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const QString& path : {pipe, QStringLiteral("/dev/zero"), QStringLiteral("/dev/null")}) {
        // On a thread of its own, so that a hash that blocks fails the test instead of hanging it.
        auto outcome = std::make_shared<std::promise<QString>>();
        std::future<QString> result = outcome->get_future();
        std::thread([outcome, path] {
            try {
                FileHash(path);
                outcome->set_value(QStringLiteral("no error"));
            } catch (const Exception& error) {
                outcome->set_value(error.Message());
            }
        }).detach();
        if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << path.toStdString() << " still being hashed";
            const int writer = ::open(QFile::encodeName(pipe).constData(), O_RDWR);  // lets a blocked pipe reader go
            ::close(writer);
            continue;
        }
        EXPECT_EQ(result.get(), QStringLiteral("Cannot read file \"%1\". It is not a regular file.").arg(path));
    }
}

}  // namespace
