#include "TempFiles.h"

#include "Clock.h"
#include "Exceptions.h"
#include "PrivateCacheFolder.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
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

// A new private folder below the system's temporary folder, made once per process.
QByteArray FreshTempFolder(const QByteArray& systemTemp)
{
    static QMutex lock;
    static QByteArray made;
    QMutexLocker locker(&lock);
    if (!made.isEmpty() && made.startsWith(systemTemp + '/') && IsPrivateFolderOfUser(made))
        return made;
    QByteArray pattern = systemTemp + "/qelbix-" + QByteArray::number(::getuid()) + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        RaiseLastOSError(errno);
    made = pattern;
    return made;
}

}  // namespace

QString PrivateTempFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && runtime.startsWith('/') && IsPrivateFolderOfUser(runtime))
        return QFile::decodeName(runtime);

    // Someone else may have taken the name in the shared folder first, or opened it to others:
    // then the user's cache folder serves, and failing that a fresh folder of this process.
    const QByteArray systemTemp = QFile::encodeName(QDir::tempPath());
    const QByteArray shared = systemTemp + "/qelbix-" + QByteArray::number(::getuid());
    ::mkdir(shared.constData(), 0700);
    if (IsPrivateFolderOfUser(shared))
        return QFile::decodeName(shared);
    try {
        const QByteArray cache = QFile::encodeName(PrivateCacheFolder() + QStringLiteral("/temp"));
        ::mkdir(cache.constData(), 0700);
        if (IsPrivateFolderOfUser(cache))
            return QFile::decodeName(cache);
    } catch (const Exception&) {
        // no cache folder either
    }
    return QFile::decodeName(FreshTempFolder(systemTemp));
}

QString CreateTemporaryFile(const QString& prefix)
{
    QByteArray pattern = QFile::encodeName(PrivateTempFolder() + u'/' + prefix) + QByteArray::number(::getpid()) + "-XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        RaiseLastOSError(errno);
    ::close(fd);
    return QFile::decodeName(pattern);
}

int RemoveStaleTemporaryFiles()
{
    QString folder;
    try {
        folder = PrivateTempFolder();
    } catch (const Exception&) {
        return 0;
    }
    // The names CreateTemporaryFile gives, and the part files of downloads into them.
    static const QRegularExpression ours(QStringLiteral("^Qelbix-[A-Za-z]+-([0-9]+)-[A-Za-z0-9]{6}(\\.download-part)?$"));
    const int64_t now = UnixTimeSeconds();
    int removed = 0;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = ours.match(name);
        if (!match.hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(folder + u'/' + name);
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        const auto owner = static_cast<pid_t>(match.captured(1).toLongLong());
        const bool ownerRunning = owner > 0 && (::kill(owner, 0) == 0 || errno == EPERM);
        // A running owner may still need its file, unless the number now belongs to another program.
        if (ownerRunning && now - static_cast<int64_t>(info.st_mtime) < StaleTemporaryFileAgeSeconds)
            continue;
        if (::unlink(path.constData()) == 0)
            ++removed;
    }
    return removed;
}
