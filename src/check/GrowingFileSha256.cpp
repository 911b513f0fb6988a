#include "GrowingFileSha256.h"

#include "platform/Exceptions.h"
#include "platform/SystemError.h"

#include <algorithm>
#include <vector>

namespace {

// Reads of this size keep the hasher's calls few without leaving the cache.
constexpr std::size_t ReadSize = 256 * 1024;

}  // namespace

TGrowingFileSha256::TGrowingFileSha256(const QString& path) : FPath(path)
{
    FOpenError = FFile.Open(path);
    if (FOpenError == 0)
        FThread = std::thread([this] { Run(); });
}

TGrowingFileSha256::~TGrowingFileSha256()
{
    {
        std::lock_guard guard(FLock);
        FStop = true;
    }
    FWake.notify_one();
    if (FThread.joinable())
        FThread.join();
}

void TGrowingFileSha256::Advance(int64_t writtenSize)
{
    if (writtenSize <= FAvailable.load())
        return;
    FAvailable.store(writtenSize);
    // Only a hasher that went to sleep needs the lock and the wake-up; a busy one sees the new
    // size on its next look.
    if (FHasherWaiting.load()) {
        std::lock_guard guard(FLock);
        FWake.notify_one();
    }
}

void TGrowingFileSha256::Run()
{
    std::vector<unsigned char> buffer(ReadSize);
    int64_t hashed = 0;
    for (;;) {
        int64_t available = FAvailable.load();
        if (hashed >= available) {
            std::unique_lock lock(FLock);
            FHashed = hashed;
            FProgress.notify_all();
            FHasherWaiting.store(true);
            FWake.wait(lock, [&] { return FStop || FAvailable.load() > hashed; });
            FHasherWaiting.store(false);
            if (FStop)
                return;
            available = FAvailable.load();
        }
        int error = 0;
        const std::size_t wanted = static_cast<std::size_t>(std::min<int64_t>(ReadSize, available - hashed));
        const std::ptrdiff_t count = FFile.ReadAt(buffer.data(), wanted, hashed, error);
        if (count <= 0) {
            std::lock_guard guard(FLock);
            FReadError = error;
            FShortFile = count == 0;
            FProgress.notify_all();
            return;
        }
        FHash.Update(buffer.data(), static_cast<std::size_t>(count));
        hashed += count;
    }
}

QString TGrowingFileSha256::Finish(int64_t finalSize)
{
    if (FOpenError != 0)
        throw EOSError(QStringLiteral("Cannot open file \"%1\". %2").arg(FPath, SystemErrorMessage(FOpenError)), FOpenError);
    Advance(finalSize);
    std::unique_lock lock(FLock);
    // Bounded by the file: every turn of the hasher reads more of it or ends with an error.
    FProgress.wait(lock, [&] { return FHashed >= finalSize || FReadError != 0 || FShortFile; });
    if (FReadError != 0)
        throw EOSError(QStringLiteral("Cannot read file \"%1\". %2").arg(FPath, SystemErrorMessage(FReadError)), FReadError);
    if (FShortFile || FHashed != finalSize)
        throw Exception(QStringLiteral("The file \"%1\" does not hold the bytes that were written to it.").arg(FPath));
    lock.unlock();
    return FHash.FinalText();
}
