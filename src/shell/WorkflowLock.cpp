/*
 * Wraps a QLockFile in the installation's settings folder as the one-workflow-at-a-time lock,
 * creating the folder when needed and turning a lock file that cannot be made into a translated
 * error.
 */
#include "WorkflowLock.h"

#include "PlaceholderText.h"
#include "UiLanguages.h"
#include "platform/Exceptions.h"

#include <QDir>
#include <QFileInfo>

QString WorkflowLockFileName(const QString& updaterFolder)
{
    return QDir(updaterFolder).filePath(QStringLiteral("Settings/workflow.lock"));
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
    // A lock this object already holds counts as acquired, so a repeated call does not try to lock
    // again.
    if (FLock.isLocked())
        return true;
    QDir().mkpath(QFileInfo(FFileName).absolutePath());
    if (FLock.tryLock(0))
        return true;
    if (FLock.error() == QLockFile::LockFailedError)
        return false;
    throw Exception(FillPlaceholders(Translate(QStringLiteral("The lock file %s cannot be created.")), {FFileName}));
}

void TWorkflowLock::Release()
{
    FLock.unlock();
}
