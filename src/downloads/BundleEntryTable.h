#pragma once

#include "BundleManifest.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One file of the bundle as the manifest lists it, its path checked by SafeArchivePath.
struct TBundleTableEntry {
    QString Path;       // "/" separators, as the manifest spells it
    QString SizeText;
    QString Hash;
};

// The manifest's "File" elements keyed by their checked path in lower case, so that a path can
// be looked up the way a file system that ignores case would find it.
class TBundleEntryTable final {
public:
    // Fails with "Unsafe archive path" for a bad "save" value and with "Duplicate destination in
    // manifest" when two paths differ only in case or in "/" versus "\".
    explicit TBundleEntryTable(const QList<TBundleFile>& files);

    qsizetype Count() const { return FEntries.size(); }
    // Every checked path, in no particular order.
    QStringList Paths() const;
    // The entry whose key is this path's, or nothing.
    std::optional<TBundleTableEntry> Find(const QString& checkedPath) const;

    static QString KeyOf(const QString& checkedPath) { return checkedPath.toLower(); }

private:
    QHash<QString, TBundleTableEntry> FEntries;
};
