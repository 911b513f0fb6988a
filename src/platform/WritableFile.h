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

    int Create(const QString& path);                    // truncates an existing file
    int CreateNew(const QString& path);                 // fails when anything, a link too, is there
    int OpenAt(const QString& path, int64_t offset);    // keeps the first offset bytes
    int Write(const void* data, std::size_t size);
    int Close();

private:
    void StartWriteback();

    int FHandle = -1;
    int64_t FPosition = 0;
    int64_t FWrittenBack = 0;
};

// The size of a file, or -1 when it does not exist.
int64_t FileSizeOf(const QString& path);
