/*
 * Owns the per-process self-update folder. The constructor clears a private leftover of the same
 * name, makes the folder and checks that it is private. The destructor removes the known files,
 * and the folder once it is empty, unless HandOver was called.
 */
#include "SelfUpdateFolder.h"

#include "platform/Exceptions.h"
#include "platform/InstallFiles.h"
#include "platform/PrivateCacheFolder.h"
#include "shell/UiLanguages.h"

TSelfUpdateFolder::TSelfUpdateFolder(const QString& parent, qint64 processId) : FPath(parent + u'/' + Name(processId))
{
    if (PathEntryExists(FPath)) {
        // Only a folder that is ours alone is tidied; anything else under the name is an error.
        if (IsPrivateFolder(FPath)) {
            RemoveFiles();
            RemoveEmptyFolder(FPath);
        }
    }
    // A name held by anything but a private folder is left as it is, so the check after creating
    // raises.
    CreatePrivateFolder(FPath);
    if (!IsPrivateFolder(FPath))
        throw Exception(Translate(QStringLiteral("The folder %s is open to other users.")).replace(QLatin1String("%s"), FPath));
}

TSelfUpdateFolder::~TSelfUpdateFolder()
{
    if (FHandedOver)
        return;
    RemoveFiles();
    RemoveEmptyFolder(FPath);
}

QString TSelfUpdateFolder::Name(qint64 processId)
{
    return QStringLiteral("Qelbix-SelfUpdate-") + QString::number(processId);
}

void TSelfUpdateFolder::RemoveFiles() const
{
    for (const QString& file : {NewUpdater(), Helper()}) {
        RemoveFileEntry(file);
        RemoveFileEntry(file + QStringLiteral(".download-part"));
    }
}
