#include "StorageVolumes.h"

#include "Exceptions.h"

#include <QFile>
#include <QStorageInfo>

#include <cerrno>
#include <sys/statvfs.h>

namespace {

QStorageInfo ReadyVolumeOf(const QString& path)
{
    QStorageInfo volume(path);
    if (volume.isValid() && volume.isReady())
        return volume;
    // The storage query keeps no error number; asking the system again gives the reason.
    struct statvfs info {};
    const int error = ::statvfs(QFile::encodeName(path).constData(), &info) != 0 ? errno : ENODEV;
    RaiseLastOSError(error);
}

}  // namespace

QString VolumeRootOf(const QString& path)
{
    return ReadyVolumeOf(path).rootPath();
}

int64_t AvailableBytesOn(const QString& path)
{
    return ReadyVolumeOf(path).bytesAvailable();
}
