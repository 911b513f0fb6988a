/*
 * Wraps a raw descriptor opened for reading, with type checks and size taken by fstat on the open
 * descriptor and reads by pread at given offsets.
 */
#include "ReadOnlyFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TReadOnlyFile::~TReadOnlyFile()
{
    Close();
}

int TReadOnlyFile::Open(const QString& path)
{
    Close();
    // O_NONBLOCK keeps the open of a named pipe from waiting for a writer.
    FHandle = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return FHandle < 0 ? errno : 0;
}

bool TReadOnlyFile::IsRegularFile() const
{
    struct stat info {};
    return ::fstat(FHandle, &info) == 0 && S_ISREG(info.st_mode);
}

bool TReadOnlyFile::IsFolder() const
{
    struct stat info {};
    return ::fstat(FHandle, &info) == 0 && S_ISDIR(info.st_mode);
}

std::ptrdiff_t TReadOnlyFile::ReadAt(void* buffer, std::size_t size, int64_t offset, int& error) const
{
    for (;;) {
        // pread uses no shared file position, which lets several threads read at once; interrupted
        // reads are retried.
        const ssize_t count = ::pread(FHandle, buffer, size, static_cast<off_t>(offset));
        if (count >= 0)
            return count;
        if (errno != EINTR) {
            error = errno;
            return -1;
        }
    }
}

int64_t TReadOnlyFile::Size() const
{
    struct stat info {};
    // -1 when fstat fails, as it does before a successful Open.
    return ::fstat(FHandle, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

void TReadOnlyFile::Close()
{
    if (FHandle >= 0) {
        ::close(FHandle);
        FHandle = -1;
    }
}

bool RegularFileExists(const QString& path)
{
    struct stat info {};
    // stat follows links, so a link to a regular file counts.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}
