/*
 * Hashes a stream on a worker thread through a small pool of reusable buffers. Update fills the
 * current buffer, and HandOver queues each full one and takes back an empty one, waiting when none
 * is free. Run takes queued buffers in order, hashes them and returns them to the pool. FinalText
 * queues the last partial buffer with the end flag, joins the thread and returns the digest or
 * rethrows its error. One mutex and one condition variable guard the queue, the pool and the end
 * flag for both sides.
 */
#include "BackgroundSha256.h"

#include <algorithm>

TBackgroundSha256::TBackgroundSha256()
{
    FCurrent.reserve(BlockSize);
    // The loop starts at 1 because FCurrent is itself one of the BlockCount buffers.
    for (std::size_t i = 1; i < BlockCount; ++i) {
        FFree.emplace_back();
        FFree.back().reserve(BlockSize);
    }
    FThread = std::thread([this] { Run(); });
}

TBackgroundSha256::~TBackgroundSha256()
{
    {
        const std::lock_guard lock(FLock);
        FEnd = true;
        // Emptying the queue before setting the end flag makes Run stop without hashing what was
        // left.
        FFull.clear();
    }
    FChanged.notify_all();
    // After FinalText has joined the thread it is no longer joinable, so it is not joined twice.
    if (FThread.joinable())
        FThread.join();
}

void TBackgroundSha256::Update(const void* data, std::size_t length)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (length > 0) {
        // With 1,048,000 bytes already held and 1000 given, 576 fill the block, it is handed over,
        // and the other 424 start a fresh one.
        const std::size_t count = std::min(length, BlockSize - FCurrent.size());
        FCurrent.insert(FCurrent.end(), bytes, bytes + count);
        bytes += count;
        length -= count;
        if (FCurrent.size() == BlockSize)
            HandOver(false);
    }
}

QString TBackgroundSha256::FinalText()
{
    HandOver(true);
    FThread.join();
    if (FError)
        std::rethrow_exception(FError);
    return FDigest;
}

void TBackgroundSha256::HandOver(bool last)
{
    std::unique_lock lock(FLock);
    // An empty buffer is not queued, as when FinalText follows input that ended exactly on a block
    // boundary.
    if (!FCurrent.empty())
        FFull.push_back(std::move(FCurrent));
    FEnd = last;
    FChanged.notify_all();
    if (last)
        return;
    // Blocks until Run returns a buffer to the pool, which caps the blocks held at BlockCount.
    FChanged.wait(lock, [this] { return !FFree.empty(); });
    FCurrent = std::move(FFree.back());
    FFree.pop_back();
    FCurrent.clear();
}

void TBackgroundSha256::Run()
{
    std::exception_ptr error;
    for (;;) {
        std::vector<unsigned char> block;
        {
            std::unique_lock lock(FLock);
            // The queue is drained before the end flag is honoured, so every block queued before
            // FinalText is hashed.
            FChanged.wait(lock, [this] { return !FFull.empty() || FEnd; });
            if (FFull.empty())
                break;
            block = std::move(FFull.front());
            FFull.pop_front();
        }
        // After an error, blocks are still taken and returned to the pool so that HandOver never
        // waits for a buffer forever.
        if (!error) {
            try {
                FHash.Update(block.data(), block.size());
            } catch (...) {
                error = std::current_exception();
            }
        }
        {
            const std::lock_guard lock(FLock);
            FFree.push_back(std::move(block));
        }
        FChanged.notify_all();
    }
    QString digest;
    if (!error) {
        try {
            digest = FHash.FinalText();
        } catch (...) {
            error = std::current_exception();
        }
    }
    const std::lock_guard lock(FLock);
    FDigest = digest;
    FError = error;
}
