/*
 * Creates a folder path one level at a time with mkdir, accepting each level that already exists
 * as a folder.
 */
#include "FolderPath.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

int CreateFolderPath(const QString& path)
{
    const QByteArray folder = QFile::encodeName(QDir::cleanPath(QDir(path).absolutePath()));
    // The search starts at 1 to skip the root slash: "/home/u/x" tries "/home", then "/home/u",
    // then the whole path.
    for (qsizetype slash = folder.indexOf('/', 1);; slash = folder.indexOf('/', slash + 1)) {
        const QByteArray level = slash < 0 ? folder : folder.left(slash);
        if (::mkdir(level.constData(), 0777) != 0) {
            const int error = errno;
            struct stat info {};
            if (error != EEXIST)
                return error;
            // An existing entry counts only when stat shows a folder; a file there gives ENOTDIR.
            if (::stat(level.constData(), &info) != 0)
                return errno;
            if (!S_ISDIR(info.st_mode))
                return ENOTDIR;
        }
        if (slash < 0)
            return 0;
    }
}
