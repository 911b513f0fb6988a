#pragma once

#include <QString>

#include <cstddef>

// File steps for putting an executable in place so that an interruption at any moment leaves a
// whole file under every name. Functions return 0 or the platform error number.

// The permission bits of a regular file at the path (a symbolic link is not followed), or -1.
int RegularFileMode(const QString& path);
// Something of any kind exists under the name (a dangling symbolic link too).
bool PathEntryExists(const QString& path);

// Gives the existing file a second name in the same folder; where the file system has no hard
// links, writes a flushed copy under that name instead. The new name must not exist.
int LinkOrCopyFile(const QString& existing, const QString& newName);

// Removes one name (a symbolic link itself, not its target); a missing name is no error.
int RemoveFileEntry(const QString& path);
// Removes a folder when it is empty.
int RemoveEmptyFolder(const QString& path);
// Makes the latest changes of a folder's names durable.
void FlushFolder(const QString& folder);

// A file created under a name that must not exist yet, never through a symbolic link, written in
// pieces and made durable with its final permission bits.
class TNewFile final {
public:
    TNewFile() = default;
    ~TNewFile();
    TNewFile(const TNewFile&) = delete;
    TNewFile& operator=(const TNewFile&) = delete;

    int Create(const QString& path);
    int Write(const void* data, std::size_t size);
    // Sets the permission bits, flushes the data to disk and closes the file.
    int Finish(int mode);

private:
    int FHandle = -1;
};
