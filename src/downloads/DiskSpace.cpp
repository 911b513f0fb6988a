/*
 * Works out which volumes a ZIP run will write to, and fails early when any of them has too little
 * room. CheckDiskSpace first resolves the destination to a folder that exists. It then compares
 * that folder's volume identity with the temporary folder's through a TVolumeQuery, and asks
 * CheckFreeSpace for one combined sum or two separate sums. SystemVolumes hands out one shared
 * instance backed by the real file systems.
 */
#include "DiskSpace.h"

#include "platform/Exceptions.h"
#include "platform/StorageVolumes.h"
#include "shell/PlaceholderText.h"
#include "shell/UiLanguages.h"

#include <QDir>
#include <QFileInfo>

namespace {

class TSystemVolumes final : public TVolumeQuery {
public:
    bool FolderExists(const QString& path) const override { return QFileInfo(path).isDir(); }
    QString VolumeOf(const QString& folder) const override { return VolumeRootOf(folder); }
    int64_t AvailableBytes(const QString& folder) const override { return AvailableBytesOn(folder); }
};

// Walks up one parent at a time until a folder exists. A root's parent is the root itself, so an
// equal parent means no ancestor exists. Example: "D:/new/sub" with only "D:/" present returns
// "D:/".
QString NearestExistingFolder(const QString& destination, const TVolumeQuery& volumes)
{
    QString folder = QDir::cleanPath(QFileInfo(destination).absoluteFilePath());
    while (!volumes.FolderExists(folder)) {
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            throw Exception(Translate(QStringLiteral("Cannot locate destination disk")));
        folder = parent;
    }
    return folder;
}

// Rounds to whole mebibytes, for example 3145728 bytes shows as "3".
QString Megabytes(int64_t bytes)
{
    return QString::number(static_cast<double>(bytes) / 1048576.0, 'f', 0);
}

}  // namespace

const TVolumeQuery& SystemVolumes()
{
    static const TSystemVolumes volumes;
    return volumes;
}

void CheckDiskSpace(const QString& temporaryFolder, const QString& destination, int64_t filesSize, int64_t archiveSize,
                    const TVolumeQuery& volumes)
{
    const QString destinationFolder = NearestExistingFolder(destination, volumes);
    // Mount points are paths, and paths on this system differ when their case differs.
    if (volumes.VolumeOf(temporaryFolder) == volumes.VolumeOf(destinationFolder)) {
        // On one volume the archive, the extracted copy and the installed copy all exist at once,
        // hence twice filesSize. Example: a 100 MB archive with 300 MB of files needs 100 + 600 +
        // 64 = 764 MB.
        CheckFreeSpace(temporaryFolder, archiveSize + 2 * filesSize + FreeSpaceMargin, volumes);
    } else {
        CheckFreeSpace(temporaryFolder, archiveSize + filesSize + FreeSpaceMargin, volumes);
        CheckFreeSpace(destinationFolder, filesSize + FreeSpaceMargin, volumes);
    }
}

void CheckFreeSpace(const QString& folder, int64_t bytesNeeded, const TVolumeQuery& volumes)
{
    const int64_t available = volumes.AvailableBytes(folder);
    if (available < bytesNeeded)
        throw Exception(FillPlaceholders(Translate(QStringLiteral("Not enough free disk space on %s. Need %.0f MB, available %.0f MB.")),
                                         {QDir::toNativeSeparators(folder), Megabytes(bytesNeeded), Megabytes(available)}));
}
