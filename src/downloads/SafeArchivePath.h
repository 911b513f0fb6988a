#pragma once

#include <QString>

// A relative path from a manifest or an archive, with "\" read as "/", returned in its "/" form.
// Fails with "Unsafe archive path" for an empty path, a ":" or NUL anywhere, an empty part (a
// leading, doubled or trailing separator), a part "." or "..", and a part with leading or trailing
// blanks or control characters or a trailing dot: absolute paths, drive letters, alternate data
// streams, parent references and names that a file system would silently change.
QString SafeArchivePath(const QString& path);
