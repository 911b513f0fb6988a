#pragma once

#include <QString>

// Plain file operations that report the platform error number: 0 is success.

// Renames a file within one file system; an existing target is replaced.
int RenameFile(const QString& from, const QString& to);
// Deletes a file.
int RemoveFile(const QString& path);
