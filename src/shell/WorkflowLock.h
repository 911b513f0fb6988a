#pragma once

#include <QLockFile>
#include <QString>

// One workflow at a time per installation: a check, a download, a full ZIP run or a self-update,
// of the window or of the headless program, runs only while it holds this lock, so that two front
// ends never write the same files or the settings at once. It is the lock file "workflow.lock" in
// the installation's settings folder, which both front ends find whatever their environment (a
// desktop session, a systemd timer, cron); a lock left by a process that ended is taken over.
class TWorkflowLock final {
public:
    explicit TWorkflowLock(const QString& updaterFolder);
    TWorkflowLock(const TWorkflowLock&) = delete;
    TWorkflowLock& operator=(const TWorkflowLock&) = delete;

    // False while another front end holds it; never waits. Raises when the lock file cannot be
    // made at all.
    bool TryAcquire();
    // Released by the destructor too.
    void Release();
    bool Held() const { return FLock.isLocked(); }
    const QString& FileName() const { return FFileName; }

private:
    QString FFileName;
    QLockFile FLock;
};

// The lock file of an installation's folder.
QString WorkflowLockFileName(const QString& updaterFolder);

// What a front end says when the lock is held elsewhere (translated).
QString WorkflowBusyText();
