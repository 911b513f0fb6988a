#pragma once

#include <QString>

// The explanation shown for a failed file operation: a hint for access denied and for files in
// use by another process, otherwise the operating system's own text.
QString FileErrorExplanation(int errorCode);

// Raises the file-operation error: the path, a blank line, the explanation and the error code.
[[noreturn]] void RaiseFileError(const QString& path, int errorCode);
