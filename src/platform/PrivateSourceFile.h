#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// Why a file was or was not accepted as the source of an installation.
enum TSourceCheck : int {
    scAccepted,
    scMissing,              // no such file or folder
    scFolderOpenToOthers,   // the folder is a link, or group or others have any permission on it
    scFolderOfOtherUser,
    scSymbolicLink,
    scNotRegularFile,
    scFileOfOtherUser,
    scEmpty,
    scUnreadable,
};

// A file that may be installed: a regular, non-empty file of this user, reached without following
// a symbolic link, in a folder of this user that nobody else may enter. The checks are made on the
// opened file itself, so what was checked is what is read.
class TPrivateSourceFile final {
public:
    TPrivateSourceFile() = default;
    ~TPrivateSourceFile();
    TPrivateSourceFile(const TPrivateSourceFile&) = delete;
    TPrivateSourceFile& operator=(const TPrivateSourceFile&) = delete;

    // scAccepted leaves the file open for reading; anything else closes it.
    TSourceCheck Open(const QString& path);
    // The platform error number behind scMissing and scUnreadable.
    int Error() const { return FError; }
    int64_t Size() const { return FSize; }
    // Bytes read from the offset (0 at the end), or -1 with the error number in error.
    std::ptrdiff_t ReadAt(void* buffer, std::size_t size, int64_t offset, int& error) const;
    void Close();

private:
    TSourceCheck Refuse(TSourceCheck reason, int error = 0);

    int FHandle = -1;
    int FError = 0;
    int64_t FSize = 0;
};
