/*
 * Creates, locks and deletes the per-run work folders, and removes those that killed runs left
 * behind. A live run holds its folder's run lock from construction to destruction. The clean-up
 * skips any real folder whose lock it cannot take, and before deleting a stale folder it removes
 * the part files named in its list. Paths are removed without following links.
 */
#include "BundleWorkFolder.h"

#include "platform/Guid.h"
#include "platform/PrivateCacheFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

void RemoveTree(const QString& path)
{
    const QFileInfo info(path);
    // A link, even one to a folder, and any entry that is not a folder are removed as single
    // entries; only a real folder is emptied recursively.
    if (info.isSymLink() || !info.isDir())
        QFile::remove(path);
    else
        QDir(path).removeRecursively();  // removes links inside without following them
}

QString RunLockPath(const QString& folder)
{
    return folder + u'/' + QLatin1String(BundleRunLockName);
}

}  // namespace

TBundleWorkFolder::TBundleWorkFolder(const QString& parent)
    : FPath(parent + u'/' + QLatin1String(BundleWorkFolderPrefix) + NewGuidText())
{
    CreatePrivateFolder(FPath);
    FLock.TryLock(RunLockPath(FPath));
}

TBundleWorkFolder::~TBundleWorkFolder()
{
    RemoveTree(FPath);
}

void NoteBundlePart(const QString& filesFolder, const QString& partFile)
{
    // The list sits in the parent of filesFolder, which is the work folder. Append mode keeps
    // earlier entries, one UTF-8 path per line, and a list that cannot be opened leaves the part
    // unnoted.
    QFile list(QFileInfo(filesFolder).path() + u'/' + QLatin1String(BundlePartListName));
    if (list.open(QIODevice::WriteOnly | QIODevice::Append))
        list.write(partFile.toUtf8() + '\n');
}

namespace {

void RemoveNotedBundleParts(const QString& folder)
{
    const QFileInfo list(folder + u'/' + QLatin1String(BundlePartListName));
    // Nothing is read when the folder or the list is a link or not the expected kind.
    if (!QFileInfo(folder).isDir() || QFileInfo(folder).isSymLink() || !list.isFile() || list.isSymLink())
        return;
    QFile listed(list.filePath());
    if (!listed.open(QIODevice::ReadOnly))
        return;
    // Only our own part files: a name that does not end so is left alone.
    for (const QByteArray& line : listed.readAll().split('\n')) {
        const QString part = QString::fromUtf8(line);
        // Relative paths are skipped, so no line is resolved against the current folder; the empty
        // text after the final newline fails both tests.
        if (part.endsWith(QLatin1String(BundlePartSuffix)) && QFileInfo(part).isAbsolute())
            QFile::remove(part);  // a link is removed, not followed
    }
}

}  // namespace

int RemoveStaleBundleFolders(const QString& parent)
{
    const QStringList names = QDir(parent).entryList({QLatin1String(BundleWorkFolderPrefix) + u'*'},
                                                     QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    int removed = 0;
    for (const QString& name : names) {
        const QString path = parent + u'/' + name;
        const QFileInfo info(path);
        TRunLock lock;
        // An entry with the prefix that is not a real folder counts as stale without a lock. A
        // real folder is removed only when its run lock can be taken, and that lock lives to the
        // end of the iteration, through the removal.
        if (info.isDir() && !info.isSymLink() && !lock.TryLock(RunLockPath(path)))
            continue;  // a live run's
        RemoveNotedBundleParts(path);
        RemoveTree(path);
        ++removed;
    }
    return removed;
}

int RemoveStaleBundleWork()
{
    try {
        const QString parent = ExistingPrivateCacheFolder();
        // Any exception from finding or cleaning the folder yields 0, so start-up goes on.
        return parent.isEmpty() ? 0 : RemoveStaleBundleFolders(parent);
    } catch (...) {
        return 0;
    }
}
