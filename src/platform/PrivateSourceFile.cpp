/*
 * Opens an installation source through a handle to its folder. The folder is opened without
 * following links and checked for owner and permissions on that handle. The file is then opened
 * relative to it with openat and checked in turn. Every refusal goes through Refuse, which closes
 * the file and records the error number.
 */
#include "PrivateSourceFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Owns a folder descriptor opened with O_NOFOLLOW, and keeps the errno of a failed open.
class TFolderHandle final {
public:
    explicit TFolderHandle(const QString& path)
        : FHandle(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)),
          FError(FHandle < 0 ? errno : 0)
    {
    }
    ~TFolderHandle()
    {
        if (FHandle >= 0)
            ::close(FHandle);
    }
    TFolderHandle(const TFolderHandle&) = delete;
    TFolderHandle& operator=(const TFolderHandle&) = delete;
    int Handle() const { return FHandle; }
    int Error() const { return FError; }

private:
    int FHandle;
    int FError;
};

}  // namespace

TPrivateSourceFile::~TPrivateSourceFile()
{
    Close();
}

TSourceCheck TPrivateSourceFile::Open(const QString& path)
{
    // Resetting first means a failed reopen never leaves the earlier file or its size behind.
    Close();
    FError = 0;
    FSize = 0;
    // The path splits into folder and name: "/home/u/in/app" gives "/home/u/in" and "app"; a
    // relative path is taken from the current folder.
    const QFileInfo info(path);
    const TFolderHandle folder(info.absolutePath());
    if (folder.Handle() < 0) {
        // A symbolic link as the folder's last step fails as ELOOP or ENOTDIR.
        if (folder.Error() == ELOOP || folder.Error() == ENOTDIR)
            return Refuse(scFolderOpenToOthers, folder.Error());
        return Refuse(folder.Error() == ENOENT ? scMissing : scUnreadable, folder.Error());
    }
    struct stat folderState {};
    if (::fstat(folder.Handle(), &folderState) != 0)
        return Refuse(scUnreadable, errno);
    if (folderState.st_uid != ::getuid())
        return Refuse(scFolderOfOtherUser);
    if ((folderState.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return Refuse(scFolderOpenToOthers);

    // Non-blocking, so that a named pipe planted under the name cannot hold the open.
    FHandle = ::openat(folder.Handle(), QFile::encodeName(info.fileName()).constData(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (FHandle < 0) {
        const int error = errno;
        // With O_NOFOLLOW, a symbolic link as the name fails with ELOOP.
        if (error == ELOOP)
            return Refuse(scSymbolicLink, error);
        return Refuse(error == ENOENT ? scMissing : scUnreadable, error);
    }
    struct stat fileState {};
    if (::fstat(FHandle, &fileState) != 0)
        return Refuse(scUnreadable, errno);
    if (!S_ISREG(fileState.st_mode))
        return Refuse(scNotRegularFile);
    if (fileState.st_uid != ::getuid())
        return Refuse(scFileOfOtherUser);
    // A zero size is refused, so an accepted file always has a Size() above 0.
    if (fileState.st_size <= 0)
        return Refuse(scEmpty);
    FSize = static_cast<int64_t>(fileState.st_size);
    return scAccepted;
}

std::ptrdiff_t TPrivateSourceFile::ReadAt(void* buffer, std::size_t size, int64_t offset, int& error) const
{
    for (;;) {
        const ssize_t count = ::pread(FHandle, buffer, size, static_cast<off_t>(offset));
        // pread leaves the file position alone; an interrupted read is retried.
        if (count >= 0)
            return count;
        if (errno != EINTR) {
            error = errno;
            return -1;
        }
    }
}

void TPrivateSourceFile::Close()
{
    if (FHandle >= 0) {
        ::close(FHandle);
        FHandle = -1;
    }
}

TSourceCheck TPrivateSourceFile::Refuse(TSourceCheck reason, int error)
{
    Close();
    // Reasons with no system error pass 0, leaving Error() at 0.
    FError = error;
    return reason;
}
