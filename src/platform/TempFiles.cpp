#include "TempFiles.h"

#include "Exceptions.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsPrivateFolderOfUser(const QByteArray& path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

}  // namespace

QString PrivateTempFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && runtime.startsWith('/') && IsPrivateFolderOfUser(runtime))
        return QFile::decodeName(runtime);

    const QByteArray folder = QFile::encodeName(QDir::tempPath()) + "/qelbix-" + QByteArray::number(::getuid());
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        RaiseLastOSError(errno);
    // A folder that someone else made under this name, or that others may enter, is not used.
    if (!IsPrivateFolderOfUser(folder))
        RaiseLastOSError(EACCES);
    return QFile::decodeName(folder);
}

QString CreateTemporaryFile(const QString& prefix)
{
    QByteArray pattern = QFile::encodeName(PrivateTempFolder() + u'/' + prefix) + "XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        RaiseLastOSError(errno);
    ::close(fd);
    return QFile::decodeName(pattern);
}
