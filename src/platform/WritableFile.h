#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// A file written in chunks: created anew or opened to continue at an offset, with its data handed
// to the disk in the background as it grows, so that the flush before it is moved into place is
// short. Returns platform error numbers; 0 is success.
class TWritableFile final {
public:
    TWritableFile() = default;
    ~TWritableFile();
    TWritableFile(const TWritableFile&) = delete;
    TWritableFile& operator=(const TWritableFile&) = delete;

    // None of these writes through a symbolic link: a fixed name beside a target must not become a
    // way to overwrite a file somewhere else.
    // Removes whatever is at the path (a file, or a link itself) and creates the file anew, only
    // if nobody else created one there meanwhile.
    int Create(const QString& path);
    int CreateNew(const QString& path);                 // fails when anything, a link too, is there
    // Opens an existing regular file and keeps its first offset bytes.
    int OpenAt(const QString& path, int64_t offset);
    int Write(const void* data, std::size_t size);
    int Close();

private:
    void StartWriteback();

    int FHandle = -1;
    int64_t FPosition = 0;
    int64_t FWrittenBack = 0;
};

// The size of a regular file at the path itself (a link is not followed), or -1 when there is none.
int64_t FileSizeOf(const QString& path);
