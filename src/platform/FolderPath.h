#pragma once

#include <QString>

// Creates a folder and every missing level above it. Returns 0 on success (also when the folder
// already exists), otherwise the platform error number.
int CreateFolderPath(const QString& path);
