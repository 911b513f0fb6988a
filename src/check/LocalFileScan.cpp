#include "LocalFileScan.h"

#include "FileHash.h"
#include "platform/AppLifetime.h"
#include "platform/Exceptions.h"
#include "platform/ReadOnlyFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>
#include <thread>
#include <vector>

namespace {
constexpr int ScanWaitSliceMs = 15;
constexpr qsizetype ParallelScanMinimum = 64;
constexpr unsigned MaximumScanThreads = 4;
}  // namespace

bool FileNeedsUpdate(const QString& path, const QString& expectedHash)
{
    if (expectedHash == QLatin1String("0"))
        return !RegularFileExists(path);
    const std::optional<int32_t> hash = ExistingFileHash(path);
    return !hash || HashText(*hash) != expectedHash;
}

void TLocalScan::ScanShared(TSharedScan& shared)
{
    while (!isInterruptionRequested()) {
        const qsizetype i = shared.Next.fetch_add(1);
        // Files past a failed one are not needed: its error is reported unless an earlier one fails.
        if (i >= Paths.size() || i > shared.FirstFailure.load())
            return;
        QString error;
        try {
            NeedsUpdate[i] = FileNeedsUpdate(Paths[i], Hashes.value(i));
        } catch (const Exception& failure) {
            error = failure.Message();
        } catch (const std::exception& failure) {
            error = QString::fromLocal8Bit(failure.what());
        }
        if (error.isEmpty())
            continue;
        const std::lock_guard<std::mutex> locker(shared.Lock);
        if (i < shared.FirstFailure) {
            shared.FirstFailure = i;
            shared.Error = error;
        }
    }
}

void TLocalScan::run()
{
    // Threads take the files in list order from a shared counter, so a thread slowed by other work
    // takes fewer of them. The error of the earliest file that fails wins, as in a scan from front
    // to back.
    const qsizetype count = Paths.size();
    TSharedScan shared;
    shared.FirstFailure = count;
    std::vector<std::thread> helpers;
    if (count >= ParallelScanMinimum) {
        const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, MaximumScanThreads);
        for (unsigned i = 1; i < threads; ++i)
            helpers.emplace_back([&] { ScanShared(shared); });
    }
    ScanShared(shared);
    for (std::thread& helper : helpers)
        helper.join();
    ErrorText = shared.Error;
}

QList<bool> RunLocalScan(const QStringList& paths, const QStringList& hashes)
{
    TLocalScan scan;
    scan.Paths = paths;
    scan.Hashes = hashes;
    scan.NeedsUpdate.fill(false, paths.size());
    scan.start();
    while (!scan.wait(QDeadlineTimer(ScanWaitSliceMs))) {
        QCoreApplication::processEvents();
        if (ApplicationTerminating())
            scan.requestInterruption();
    }
    if (!scan.ErrorText.isEmpty())
        throw Exception(scan.ErrorText);
    return scan.NeedsUpdate;
}
