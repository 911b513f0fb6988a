#pragma once

#include <QString>

// The error number of the last failed system call on this thread.
int LastSystemError();

// The operating system's own text for an error number.
QString SystemErrorMessage(int errorCode);

// Platform error numbers that carry the explanations of the file-operation error.
bool IsAccessDeniedError(int errorCode);
bool IsFileInUseError(int errorCode);

// Nothing is at the path, or a part of it is no folder.
bool IsNoSuchFileError(int errorCode);
// The path names a folder where a file was expected.
bool IsFolderError(int errorCode);

// Platform error numbers that callers report when a call failed without recording one.
int InvalidArgumentError();
int InputOutputError();
int NotExecutableError();

// A move that the system refuses because source and target lie on different volumes.
bool IsCrossVolumeError(int errorCode);
