/*
 * Holds an exclusive flock through an open descriptor; the lock lasts until that descriptor is
 * closed.
 */
#include "RunLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TRunLock::~TRunLock()
{
    Unlock();
}

bool TRunLock::TryLock(const QString& path)
{
    // Dropping any earlier lock first means one object never holds two files.
    Unlock();
    int handle = -1;
    do {
        handle = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0)
        return false;
    int result = -1;
    do {
        // LOCK_NB fails at once when another holder has the lock; only EINTR is retried.
        result = ::flock(handle, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(handle);
        return false;
    }
    FHandle = handle;
    return true;
}

void TRunLock::Unlock()
{
    if (FHandle >= 0) {
        ::close(FHandle);  // closing lets the lock go
        FHandle = -1;
    }
}
