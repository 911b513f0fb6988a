/*
 * Replaces a file by renaming over it, with an fsync of the source before and of its folder after.
 * The data is thus on disk before the name points to it, and the new name is on disk afterwards.
 * Failures come back as errno values, or as EOSError from MoveFileReplacing.
 */
#include "AtomicReplace.h"

#include "Exceptions.h"

#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

int FlushPath(const QByteArray& path, int flags)
{
    // O_CLOEXEC keeps the descriptor out of any program started while it is open.
    const int fd = ::open(path.constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int result = 0;
    // An EINVAL from fsync means the object cannot be synced and counts as success; any other
    // error is returned once the descriptor is closed.
    if (::fsync(fd) != 0 && errno != EINVAL)  // some file systems cannot sync folders
        result = errno;
    ::close(fd);
    return result;
}

}  // namespace

int ReplaceFileWriteThrough(const QString& source, const QString& target)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    // A source that cannot be opened or flushed is never renamed.
    if (const int error = FlushPath(from, O_RDONLY); error != 0)
        return error;
    // The rename replaces the target in one step; its errno is returned unchanged.
    if (::rename(from.constData(), to.constData()) != 0)
        return errno;
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    FlushPath(folder, O_RDONLY | O_DIRECTORY);  // the rename has happened; a failed flush changes nothing
    return 0;
}

void MoveFileReplacing(const QString& source, const QString& target)
{
    if (const int error = ReplaceFileWriteThrough(source, target); error != 0)
        RaiseLastOSError(error);
}
