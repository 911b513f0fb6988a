#pragma once

#include <QString>

// The error number of the last failed system call on this thread.
int LastSystemError();

// The operating system's own text for an error number.
QString SystemErrorMessage(int errorCode);

// Platform error numbers that carry the explanations of the file-operation error.
bool IsAccessDeniedError(int errorCode);
bool IsFileInUseError(int errorCode);
