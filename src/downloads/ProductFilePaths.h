#pragma once

#include <QString>
#include <QStringList>

// Paths from manifests ("save", "SaveName") joined to a product's folder. A manifest may hold any
// text there, so each relative path must pass SafeArchivePath first: nothing a manifest names may
// lie outside the product's folder.

// The local path of a relative path with "/" or "\" separators below the folder (which ends with a
// separator or not). Raises "Unsafe archive path".
QString ProductFilePath(const QString& folder, const QString& relative);

// A bot file's "SaveName" as a relative path: every "{AppDir}" removed, and the separator that
// follows a leading "{AppDir}" with it (that placeholder stands for the product's folder).
QString BotSaveRelative(const QString& saveName);

// The manifest entries a workflow skipped because their paths were unsafe: each is logged once
// and the workflow's last status line names them.
class TUnsafeEntries final {
public:
    // Logs the entry of the product as skipped.
    void Skip(const QString& productName, const QString& path);
    bool IsEmpty() const { return FPaths.isEmpty(); }
    // The status text followed by the skipped paths.
    QString StatusWith(const QString& status) const;

private:
    QStringList FPaths;
};
