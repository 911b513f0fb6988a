#include "SystemError.h"

#include <cerrno>
#include <cstring>

int LastSystemError()
{
    return errno;
}

QString SystemErrorMessage(int errorCode)
{
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* text = strerror_r(errorCode, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text);
}

bool IsAccessDeniedError(int errorCode)
{
    return errorCode == EACCES || errorCode == EPERM;
}

bool IsFileInUseError(int errorCode)
{
    // A running executable (ETXTBSY), a busy mount or device (EBUSY) and a conflicting record
    // lock (EAGAIN) are what "in use by another process" looks like here.
    return errorCode == ETXTBSY || errorCode == EBUSY || errorCode == EAGAIN;
}

bool IsNoSuchFileError(int errorCode)
{
    return errorCode == ENOENT || errorCode == ENOTDIR;
}

bool IsFolderError(int errorCode)
{
    return errorCode == EISDIR;
}

int InvalidArgumentError()
{
    return EINVAL;
}

int InputOutputError()
{
    return EIO;
}

int NotExecutableError()
{
    return ENOEXEC;
}

bool IsCrossVolumeError(int errorCode)
{
    return errorCode == EXDEV;
}
