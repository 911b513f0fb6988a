#include "PrivateCacheFolder.h"

#include "Exceptions.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsPrivateFolderOfUser(const QByteArray& path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// mkdir -p where every level that has to be made is made private, as the cache folder's own
// conventions ask.
void CreateMissingLevels(const QByteArray& path)
{
    for (qsizetype slash = path.indexOf('/', 1);; slash = path.indexOf('/', slash + 1)) {
        const QByteArray level = slash < 0 ? path : path.left(slash);
        if (::mkdir(level.constData(), 0700) != 0 && errno != EEXIST)
            RaiseLastOSError(errno);
        if (slash < 0)
            return;
    }
}

QByteArray CacheFolderPath()
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return QFile::encodeName(QDir::cleanPath(cache + QStringLiteral("/QelbixUpdater")));
}

}  // namespace

QString PrivateCacheFolder()
{
    const QByteArray folder = CacheFolderPath();
    CreateMissingLevels(folder);
    // A folder that someone else made under this name, or that others may enter, is not used.
    if (!IsPrivateFolderOfUser(folder))
        RaiseLastOSError(EACCES);
    return QFile::decodeName(folder);
}

QString ExistingPrivateCacheFolder()
{
    const QByteArray folder = CacheFolderPath();
    return IsPrivateFolderOfUser(folder) ? QFile::decodeName(folder) : QString();
}

void CreatePrivateFolder(const QString& path)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
        RaiseLastOSError(errno);
}

bool IsPrivateFolder(const QString& path)
{
    return IsPrivateFolderOfUser(QFile::encodeName(path));
}
