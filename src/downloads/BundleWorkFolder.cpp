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

int RemoveStaleBundleFolders(const QString& parent)
{
    const QStringList names = QDir(parent).entryList({QLatin1String(BundleWorkFolderPrefix) + u'*'},
                                                     QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    int removed = 0;
    for (const QString& name : names) {
        const QString path = parent + u'/' + name;
        const QFileInfo info(path);
        TRunLock lock;
        if (info.isDir() && !info.isSymLink() && !lock.TryLock(RunLockPath(path)))
            continue;  // a live run's
        RemoveTree(path);
        ++removed;
    }
    return removed;
}

int RemoveStaleBundleWork()
{
    try {
        const QString parent = ExistingPrivateCacheFolder();
        return parent.isEmpty() ? 0 : RemoveStaleBundleFolders(parent);
    } catch (...) {
        return 0;
    }
}
