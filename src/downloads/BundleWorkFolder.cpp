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

}  // namespace

TBundleWorkFolder::TBundleWorkFolder(const QString& parent)
    : FPath(parent + u'/' + QLatin1String(BundleWorkFolderPrefix) + NewGuidText())
{
    CreatePrivateFolder(FPath);
}

TBundleWorkFolder::~TBundleWorkFolder()
{
    RemoveTree(FPath);
}

void RemoveStaleBundleFolders(const QString& parent)
{
    const QStringList names = QDir(parent).entryList({QLatin1String(BundleWorkFolderPrefix) + u'*'},
                                                     QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : names)
        RemoveTree(parent + u'/' + name);
}
