/*
 * Writes a file through a raw descriptor. Each way of opening first closes any earlier handle and
 * resets both positions; Write appends the bytes and counts them in FPosition. Once 8 MiB have
 * gathered past FWrittenBack, where the last writeback request ended, the kernel is asked to start
 * writing that range.
 */
#include "WritableFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// 8 << 20 is 8 MiB. After three writes of 3 MiB, 9 MiB lie past FWrittenBack, so all 9 MiB are
// handed over at once.
constexpr int64_t WritebackStep = 8 << 20;
}

TWritableFile::~TWritableFile()
{
    Close();
}

int TWritableFile::Create(const QString& path)
{
    Close();
    const QByteArray name = QFile::encodeName(path);
    // ENOENT means nothing was there. Any other failure to remove is returned without opening.
    if (::unlink(name.constData()) != 0 && errno != ENOENT)
        return errno;
    // O_EXCL fails if something appeared at the path after the unlink, and O_NOFOLLOW refuses a
    // link.
    FHandle = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    FPosition = FWrittenBack = 0;
    return FHandle < 0 ? errno : 0;
}

int TWritableFile::CreateNew(const QString& path)
{
    Close();
    FHandle = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    FPosition = FWrittenBack = 0;
    return FHandle < 0 ? errno : 0;
}

int TWritableFile::OpenAt(const QString& path, int64_t offset)
{
    Close();
    // Not blocking: a pipe planted at the path must not hang the opening.
    FHandle = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (FHandle < 0)
        return errno;
    struct stat info {};
    // Only a regular file is continued. A pipe, device or folder is closed again and reported as
    // EINVAL.
    if (::fstat(FHandle, &info) != 0 || !S_ISREG(info.st_mode)) {
        Close();
        return EINVAL;
    }
    const int flags = ::fcntl(FHandle, F_GETFL);
    // Blocking mode is restored for the writes, then the file is cut to offset bytes and the
    // position is set there. errno is saved before Close can change it.
    if (flags < 0 || ::fcntl(FHandle, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        ::ftruncate(FHandle, static_cast<off_t>(offset)) != 0 || ::lseek(FHandle, static_cast<off_t>(offset), SEEK_SET) < 0) {
        const int error = errno;
        Close();
        return error;
    }
    FPosition = FWrittenBack = offset;
    return 0;
}

int TWritableFile::Write(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // write may store fewer bytes than asked, so the loop goes on from where it stopped. It
        // retries after a signal interrupt.
        const ssize_t written = ::write(FHandle, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
        FPosition += written;
    }
    if (FPosition - FWrittenBack >= WritebackStep)
        StartWriteback();
    return 0;
}

void TWritableFile::StartWriteback()
{
    // Asks the kernel to start writing the new range now; it does not wait for the disk.
    ::sync_file_range(FHandle, FWrittenBack, FPosition - FWrittenBack, SYNC_FILE_RANGE_WRITE);
    FWrittenBack = FPosition;
}

int TWritableFile::Close()
{
    if (FHandle < 0)
        return 0;
    const int result = ::close(FHandle) == 0 ? 0 : errno;
    FHandle = -1;
    return result;
}

int64_t FileSizeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode) ? static_cast<int64_t>(info.st_size)
                                                                                             : -1;
}
