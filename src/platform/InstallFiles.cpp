/*
 * Puts files in place with direct system calls: a hard link where possible, otherwise a copy
 * written through TNewFile. TNewFile creates the name exclusively, writes it, then sets its mode
 * and flushes it before closing. A folder flush after each new name makes the name itself durable.
 * Lookups use lstat and opens use O_NOFOLLOW, so symbolic links are examined or refused rather
 * than followed.
 */
#include "InstallFiles.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// Copies existing to the new name with the source's permission bits; on failure the partial copy
// is removed, except on EEXIST, where the name belongs to another file.
int CopyFlushed(const QString& existing, const QString& newName)
{
    const int source = ::open(Native(existing).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (source < 0)
        return errno;
    struct stat state {};
    int result = ::fstat(source, &state) == 0 ? 0 : errno;
    TNewFile copy;
    if (result == 0)
        result = copy.Create(newName);
    char buffer[1 << 16];
    while (result == 0) {
        const ssize_t count = ::read(source, buffer, sizeof buffer);
        if (count == 0)
            break;
        if (count < 0) {
            if (errno != EINTR)
                result = errno;
            // An interrupted read is retried: result stays 0 and the loop goes on.
            continue;
        }
        result = copy.Write(buffer, static_cast<std::size_t>(count));
    }
    if (result == 0)
        result = copy.Finish(static_cast<int>(state.st_mode & 07777));
    ::close(source);
    if (result != 0 && result != EEXIST)
        ::unlink(Native(newName).constData());
    return result;
}

}  // namespace

int RegularFileMode(const QString& path)
{
    struct stat state {};
    if (::lstat(Native(path).constData(), &state) != 0 || !S_ISREG(state.st_mode))
        return -1;
    return static_cast<int>(state.st_mode & 07777);
}

bool PathEntryExists(const QString& path)
{
    struct stat state {};
    return ::lstat(Native(path).constData(), &state) == 0;
}

int LinkOrCopyFile(const QString& existing, const QString& newName)
{
    if (::link(Native(existing).constData(), Native(newName).constData()) == 0) {
        FlushFolder(QFileInfo(newName).absolutePath());
        return 0;
    }
    const int error = errno;
    // Only errors meaning a hard link cannot be made here fall back to a copy; others, such as
    // EEXIST, are returned.
    if (error != EPERM && error != EOPNOTSUPP && error != EMLINK && error != EXDEV && error != ENOSYS)
        return error;
    const int result = CopyFlushed(existing, newName);
    if (result == 0)
        FlushFolder(QFileInfo(newName).absolutePath());
    return result;
}

int RemoveFileEntry(const QString& path)
{
    // ENOENT counts as success, so removing twice is harmless.
    if (::unlink(Native(path).constData()) == 0 || errno == ENOENT)
        return 0;
    return errno;
}

int RemoveEmptyFolder(const QString& path)
{
    return ::rmdir(Native(path).constData()) == 0 ? 0 : errno;
}

void FlushFolder(const QString& folder)
{
    const int handle = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return;
    ::fsync(handle);
    ::close(handle);
}

TNewFile::~TNewFile()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

int TNewFile::Create(const QString& path)
{
    // O_EXCL with O_CREAT fails with EEXIST on any existing entry, a symbolic link included; 0600
    // keeps the file private until Finish sets its final bits.
    FHandle = ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    return FHandle < 0 ? errno : 0;
}

int TNewFile::Write(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(FHandle, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes += written;
        // Partial writes advance: writing 65536 bytes where the first call takes 40000 leaves
        // 25536 for the next turn.
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

int TNewFile::Finish(int mode)
{
    int result = 0;
    if (::fchmod(FHandle, static_cast<mode_t>(mode)) != 0 || ::fsync(FHandle) != 0)
        result = errno;
    if (::close(FHandle) != 0 && result == 0)
        result = errno;
    // Reset even on failure, so the destructor does not close the handle a second time.
    FHandle = -1;
    return result;
}
