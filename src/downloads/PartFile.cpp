/*
 * Manages one attempt's part file: the constructor measures any file already at the path to fix
 * the resume offset and whether the file stays, Open continues it or creates it anew, and the
 * destructor deletes it unless kept.
 */
#include "PartFile.h"

#include "platform/FileOperations.h"
#include "platform/SystemError.h"

TPartFile::TPartFile(QString path, bool resumable, int64_t requiredSize) : FPath(std::move(path)), FResumable(resumable)
{
    const int64_t size = FileSizeOf(FPath);
    FKeep = FResumable && size >= 0;
    // A negative size keeps nothing. A file already at or past the required size is kept but not
    // resumed: with 1000 bytes required and 1200 on disk, the offset stays 0.
    if (FResumable && size >= 0 && size < requiredSize)
        FResumeOffset = size;
}

TPartFile::~TPartFile()
{
    FFile.Close();
    if (!FKeep)
        RemoveFile(FPath);  // also a link or anything else planted at the name
}

QString TPartFile::Open(int64_t offset)
{
    if (offset > 0) {
        if (const int error = FFile.OpenAt(FPath, offset); error != 0)
            return QStringLiteral("Cannot open file \"%1\". %2").arg(FPath, SystemErrorMessage(error));
    } else if (const int error = FFile.Create(FPath); error != 0) {
        return QStringLiteral("Cannot create file \"%1\". %2").arg(FPath, SystemErrorMessage(error));
    }
    FOpened = true;
    return {};
}

int TPartFile::Write(const void* data, std::size_t size)
{
    return FFile.Write(data, size);
}

void TPartFile::Close()
{
    FFile.Close();
}
