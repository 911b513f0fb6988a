/*
 * Builds the lookup table of the manifest's bundle files keyed by lower-case checked path,
 * refusing duplicate keys while building so that each lookup finds at most one entry.
 */
#include "BundleEntryTable.h"

#include "SafeArchivePath.h"
#include "platform/Exceptions.h"
#include "shell/UiLanguages.h"

TBundleEntryTable::TBundleEntryTable(const QList<TBundleFile>& files)
{
    for (const TBundleFile& file : files) {
        // SafeArchivePath throws for an unsafe save value, so a bad manifest fails before later
        // entries are read.
        const QString path = SafeArchivePath(file.Save);
        const QString key = KeyOf(path);
        if (FEntries.contains(key))
            throw Exception(Translate(QStringLiteral("Duplicate destination in manifest")));
        FEntries.insert(key, {path, file.SizeText, file.Hash});
    }
}

std::optional<TBundleTableEntry> TBundleEntryTable::Find(const QString& checkedPath) const
{
    const auto found = FEntries.constFind(KeyOf(checkedPath));
    if (found == FEntries.constEnd())
        return std::nullopt;
    return *found;
}

QStringList TBundleEntryTable::Paths() const
{
    QStringList paths;
    paths.reserve(FEntries.size());
    for (const TBundleTableEntry& entry : FEntries)
        paths.append(entry.Path);
    return paths;
}
