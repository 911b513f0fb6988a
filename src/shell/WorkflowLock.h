#pragma once

#include <QLockFile>
#include <QString>

// One workflow at a time per installation: a check, a download, a full ZIP run or a self-update,
// of the window or of the headless program, runs only while it holds this lock, so that two front
// ends never write the same files or the settings at once. It is a lock file in the user's private
// temporary folder, named after the installation's folder; a lock left by a process that ended is
// taken over.
class TWorkflowLock final {
public:
    // Raises when the private temporary folder cannot be had.
    explicit TWorkflowLock(const QString& updaterFolder);
    TWorkflowLock(const TWorkflowLock&) = delete;
    TWorkflowLock& operator=(const TWorkflowLock&) = delete;

    // False while another front end holds it; never waits.
    bool TryAcquire();
    // Released by the destructor too.
    void Release();
    bool Held() const { return FLock.isLocked(); }
    const QString& FileName() const { return FFileName; }

private:
    QString FFileName;
    QLockFile FLock;
};

// The lock file of an installation's folder (links resolved).
QString WorkflowLockFileName(const QString& updaterFolder);

// What a front end says when the lock is held elsewhere (translated).
QString WorkflowBusyText();
