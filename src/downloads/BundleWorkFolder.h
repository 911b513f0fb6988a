#pragma once

#include <QString>

// The folder of one full ZIP run, "Qelbix-Bundle-" and a new braced GUID below a private folder
// (PrivateCacheFolder). It holds the archive "package.zip" and the extracted tree below "files",
// and is deleted with all its content when the object ends, however the run ends.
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
};

inline constexpr char BundleWorkFolderPrefix[] = "Qelbix-Bundle-";

// Removes the work folders that runs ended by a kill or a power loss left in the parent; called
// at start-up, before any run. Links are removed, never followed.
void RemoveStaleBundleFolders(const QString& parent);
