#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// A file opened for reading only, without locking other readers or writers out.
class TReadOnlyFile final {
public:
    TReadOnlyFile() = default;
    ~TReadOnlyFile();
    TReadOnlyFile(const TReadOnlyFile&) = delete;
    TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;

    // 0 on success, else the platform error number. A folder at the path opens; reading it fails
    // with EISDIR. Opening never waits (a pipe without a writer would block it): see IsRegularFile.
    int Open(const QString& path);
    // Whether what was opened is a regular file, not a folder, pipe or device.
    bool IsRegularFile() const;
    bool IsFolder() const;
    // Bytes read from the offset (0 at the end), or -1 with the error number in error; several
    // threads may read one file at once.
    std::ptrdiff_t ReadAt(void* buffer, std::size_t size, int64_t offset, int& error) const;
    int64_t Size() const;
    void Close();

private:
    int FHandle = -1;
};

// True when a regular file (or a link to one) exists at the path.
bool RegularFileExists(const QString& path);
