#pragma once

#include <QString>

// Moves source over target in one step and makes both the data and the new name durable:
// the source is flushed to disk, renamed over the target, and the folder is flushed.
// Returns 0 on success, otherwise the platform error number (the source is then left as it was).
int ReplaceFileWriteThrough(const QString& source, const QString& target);

// Same, raising the operating system's error on failure.
void MoveFileReplacing(const QString& source, const QString& target);
