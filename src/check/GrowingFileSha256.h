#pragma once

#include "check/Sha256Hash.h"
#include "platform/ReadOnlyFile.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// The SHA-256 of a file while it is being written. A thread of its own reads behind the writer,
// out of the page cache, and hashes, so that the writing thread (a download worker receiving a
// body) pays a notification per piece instead of the hash: on a fast link SHA-256 costs about as
// much as receiving and writing the bytes, and two cores then share the work. The hash starts at
// the beginning of the file, so a prefix kept from an earlier attempt is part of it.
class TGrowingFileSha256 final {
public:
    // The file must exist (the writer has created or opened it).
    explicit TGrowingFileSha256(const QString& path);
    // Stops the thread without waiting for the rest of the file.
    ~TGrowingFileSha256();
    TGrowingFileSha256(const TGrowingFileSha256&) = delete;
    TGrowingFileSha256& operator=(const TGrowingFileSha256&) = delete;

    // The file now holds at least this many bytes.
    void Advance(int64_t writtenSize);
    // Waits until the first finalSize bytes are hashed and returns their SHA-256 as 64 lower-case
    // hexadecimal digits. A file that cannot be opened or read, or that holds fewer bytes, raises
    // an EOSError naming it.
    QString Finish(int64_t finalSize);

private:
    void Run();

    QString FPath;
    TReadOnlyFile FFile;
    TSha256Hash FHash;
    int FOpenError = 0;
    std::atomic<int64_t> FAvailable{0};
    std::atomic<bool> FHasherWaiting{false};
    std::mutex FLock;
    std::condition_variable FWake;      // the hasher: more bytes, or stop
    std::condition_variable FProgress;  // Finish: the hasher has caught up or failed
    int64_t FHashed = 0;                // guarded by FLock
    int FReadError = 0;                 // guarded by FLock
    bool FShortFile = false;            // guarded by FLock
    bool FStop = false;                 // guarded by FLock
    std::thread FThread;
};
