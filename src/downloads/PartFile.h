#pragma once

#include "platform/WritableFile.h"

#include <QString>

#include <cstddef>
#include <cstdint>

// The part file of one download attempt: the file beside the destination that the body goes
// into. It decides whether an earlier attempt's bytes are resumed, and it is deleted when the
// attempt ends unless the attempt's last word was to keep it.
class TPartFile final {
public:
    // A resumable part file (an archive of known size and checksum) keeps its bytes across
    // attempts; one that already exists is kept unless the attempt says otherwise.
    TPartFile(QString path, bool resumable, int64_t requiredSize);
    ~TPartFile();
    TPartFile(const TPartFile&) = delete;
    TPartFile& operator=(const TPartFile&) = delete;

    const QString& Path() const { return FPath; }
    // Where the request starts: the size of a resumable part file shorter than the required size,
    // else 0.
    int64_t ResumeOffset() const { return FResumeOffset; }

    // Opens the file for writing from the offset on, keeping the bytes before it, or anew when the
    // offset is 0. An empty text, or the failure's message.
    QString Open(int64_t offset);
    // Whether this attempt opened the file: only then are its bytes the attempt's own.
    bool Opened() const { return FOpened; }
    // 0, or the platform error number.
    int Write(const void* data, std::size_t size);
    void Close();

    // The attempt's word on the file when it ends: kept for the next attempt if it is resumable
    // (the transfer broke off), or deleted (its bytes are wrong, or the user stopped).
    void KeepIfResumable() { FKeep = FResumable; }
    void Discard() { FKeep = false; }

private:
    QString FPath;
    bool FResumable;
    bool FKeep;
    int64_t FResumeOffset = 0;
    bool FOpened = false;
    TWritableFile FFile;
};
