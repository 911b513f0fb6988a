#pragma once

#include "platform/RunLock.h"

#include <QString>

// The folder of one full ZIP run, "Qelbix-Bundle-" and a new braced GUID below a private folder
// (PrivateCacheFolder). It holds the archive "package.zip" and the extracted tree below "files",
// and is deleted with all its content when the object ends, however the run ends. While the
// object lives the process holds the folder's run lock, so that a clean-up by another process
// (a second front end starting) leaves it alone.
class TBundleWorkFolder final {
public:
    explicit TBundleWorkFolder(const QString& parent);
    ~TBundleWorkFolder();
    TBundleWorkFolder(const TBundleWorkFolder&) = delete;
    TBundleWorkFolder& operator=(const TBundleWorkFolder&) = delete;

    const QString& Path() const { return FPath; }
    QString ArchivePath() const { return FPath + QStringLiteral("/package.zip"); }
    QString FilesFolder() const { return FPath + QStringLiteral("/files"); }

private:
    QString FPath;
    TRunLock FLock;
};

inline constexpr char BundleWorkFolderPrefix[] = "Qelbix-Bundle-";
inline constexpr char BundleRunLockName[] = "run.lock";

// What the install pass appends to a target's name for its copy from another volume.
inline constexpr char BundlePartSuffix[] = ".bundle-part";

// The list in a work folder of the ".bundle-part" files that the install pass creates beside
// targets on another volume, one path a line, each written before its file is made.
inline constexpr char BundlePartListName[] = "bundle-parts.txt";

// Notes a ".bundle-part" file in the list of the work folder that holds filesFolder.
void NoteBundlePart(const QString& filesFolder, const QString& partFile);

// Removes the work folders that runs ended by a kill or a power loss left in the parent, with the
// ".bundle-part" files their lists name; a folder whose run is still going (in any process) stays.
// Links are removed, never followed. Returns how many were removed.
int RemoveStaleBundleFolders(const QString& parent);

// The start-up clean-up of the full ZIP: the stale work folders in the user's private cache
// folder, when there is one. Never raises; returns how many were removed.
int RemoveStaleBundleWork();
