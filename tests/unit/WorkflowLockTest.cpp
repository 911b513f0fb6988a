#include "platform/Exceptions.h"
#include "shell/WorkflowLock.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>

namespace {

class WorkflowLockTest : public TempFolderTest {};

// One holder at a time per installation, in its settings folder (made when missing); another
// installation has its own lock; the lock is free again once released or its holder is gone.
TEST_F(WorkflowLockTest, OneHolderPerInstallation)
{
    const QString install = PathOf(QStringLiteral("install"));
    auto window = std::make_unique<TWorkflowLock>(install);
    TWorkflowLock headless(install);
    TWorkflowLock elsewhere(PathOf(QStringLiteral("other")));
    EXPECT_EQ(window->FileName(), install + QStringLiteral("/Settings/workflow.lock"));
    ASSERT_TRUE(window->TryAcquire());
    EXPECT_TRUE(window->TryAcquire()) << "the holder holds it";
    EXPECT_FALSE(headless.TryAcquire());
    EXPECT_TRUE(elsewhere.TryAcquire());
    window->Release();
    EXPECT_TRUE(headless.TryAcquire());
    EXPECT_FALSE(window->TryAcquire());
    headless.Release();
    ASSERT_TRUE(window->TryAcquire());
    window.reset();
    EXPECT_TRUE(headless.TryAcquire()) << "the destructor released it";
    EXPECT_TRUE(QFileInfo::exists(headless.FileName()));
    headless.Release();
    EXPECT_FALSE(QFileInfo::exists(headless.FileName()));
}

// A lock file that cannot be made is an error that names it, not a lock held by someone else.
TEST_F(WorkflowLockTest, ALockFileThatCannotBeMadeRaises)
{
    const QString install = PathOf(QStringLiteral("install"));
    QDir().mkpath(install);
    WriteBytes(install + QStringLiteral("/Settings"), "a file where the folder should be");
    TWorkflowLock lock(install);
    try {
        lock.TryAcquire();
        ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("The lock file %1 cannot be created.").arg(lock.FileName()));
    }
}

}  // namespace
