#pragma once

#include "Sha256Hash.h"

#include <QString>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

// A SHA-256 computed on a thread of its own: the caller's pieces are copied into a few blocks that
// the thread hashes while the caller goes on, so that a download's transfer and its hash run on two
// cores instead of one after the other. At most BlockCount blocks are held; a caller that gets that
// far ahead waits for the hash.
class TBackgroundSha256 final {
public:
    static constexpr std::size_t BlockSize = 1 << 20;
    static constexpr std::size_t BlockCount = 4;

    TBackgroundSha256();
    // Ends the thread without waiting for the blocks not yet hashed.
    ~TBackgroundSha256();
    TBackgroundSha256(const TBackgroundSha256&) = delete;
    TBackgroundSha256& operator=(const TBackgroundSha256&) = delete;

    void Update(const void* data, std::size_t length);
    // The digest of everything given, as 64 lower-case hexadecimal digits, once the thread has
    // hashed it all; raises what the hash raised. Once per object.
    QString FinalText();

private:
    void HandOver(bool last);
    void Run();

    TSha256Hash FHash;  // used by the thread only once it runs
    std::vector<unsigned char> FCurrent;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<std::vector<unsigned char>> FFull;
    std::vector<std::vector<unsigned char>> FFree;
    bool FEnd = false;
    QString FDigest;
    std::exception_ptr FError;
    std::thread FThread;  // last: it starts when everything it uses is in place
};
