#include "WorkflowLock.h"

#include "UiLanguages.h"
#include "platform/TempFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

QString WorkflowLockFileName(const QString& updaterFolder)
{
    const QFileInfo folder(updaterFolder);
    QString identity = folder.canonicalFilePath();
    if (identity.isEmpty())
        identity = QDir::cleanPath(folder.absoluteFilePath());
    const QByteArray digest = QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return PrivateTempFolder() + QStringLiteral("/qelbix-workflow-") + QString::fromLatin1(digest) + QStringLiteral(".lock");
}

QString WorkflowBusyText()
{
    return Translate(QStringLiteral("Another updater is working on this installation."));
}

TWorkflowLock::TWorkflowLock(const QString& updaterFolder)
    : FFileName(WorkflowLockFileName(updaterFolder)), FLock(FFileName)
{
    FLock.setStaleLockTime(0);  // only a lock whose process has ended is stale
}

bool TWorkflowLock::TryAcquire()
{
    return FLock.isLocked() || FLock.tryLock(0);
}

void TWorkflowLock::Release()
{
    FLock.unlock();
}
