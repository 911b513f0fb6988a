#pragma once

#include <QString>

#include <cstdint>

// The free space that a full ZIP run must find before it downloads anything, so that it does not
// fail half-way for want of space.
inline constexpr int64_t FreeSpaceMargin = 64ll << 20;

// What the space check asks of the file systems; tests put their own volumes in its place.
class TVolumeQuery {
public:
    virtual ~TVolumeQuery() = default;
    virtual bool FolderExists(const QString& path) const = 0;
    // The volume's identity (its mount point); raises the operating system's error.
    virtual QString VolumeOf(const QString& folder) const = 0;
    // Bytes this user may still write there; raises the operating system's error.
    virtual int64_t AvailableBytes(const QString& folder) const = 0;
};

// The real file systems.
const TVolumeQuery& SystemVolumes();

// The temporary folder is where the run's work folder will be made (PrivateCacheFolder). With the
// destination on the same volume, that volume needs the archive, the extracted files and the
// installed files plus the margin. On two volumes: the temporary folder's needs the archive and the
// extracted files plus the margin, the destination's the installed files plus the margin. The
// destination is measured at its nearest existing folder; none at all fails with "Cannot locate
// destination disk". Sizes are at most MaximumBundleSize each.
void CheckDiskSpace(const QString& temporaryFolder, const QString& destination, int64_t filesSize, int64_t archiveSize,
                    const TVolumeQuery& volumes = SystemVolumes());

// Fails with "Not enough free disk space on <folder>. Need <n> MB, available <m> MB." when the
// folder's volume has fewer bytes available than needed.
void CheckFreeSpace(const QString& folder, int64_t bytesNeeded, const TVolumeQuery& volumes = SystemVolumes());
