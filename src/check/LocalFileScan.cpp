#include "LocalFileScan.h"

#include "FileHash.h"
#include "platform/AppLifetime.h"
#include "platform/Exceptions.h"
#include "platform/ReadOnlyFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <thread>

namespace {
constexpr int ScanWaitSliceMs = 15;
constexpr qsizetype ParallelScanMinimum = 64;
}

bool FileNeedsUpdate(const QString& path, const QString& expectedHash)
{
    if (expectedHash == QLatin1String("0"))
        return !RegularFileExists(path);
    const std::optional<int32_t> hash = ExistingFileHash(path);
    return !hash || HashText(*hash) != expectedHash;
}

QString TLocalScan::ScanRange(qsizetype begin, qsizetype end, const std::atomic<bool>& stop)
{
    for (qsizetype i = begin; i < end && !isInterruptionRequested() && !stop.load(std::memory_order_relaxed); ++i) {
        try {
            NeedsUpdate[i] = FileNeedsUpdate(Paths[i], Hashes.value(i));
        } catch (const Exception& error) {
            return error.Message();
        } catch (const std::exception& error) {
            return QString::fromLocal8Bit(error.what());
        }
    }
    return {};
}

void TLocalScan::run()
{
    // Long lists are scanned as two halves at once; the first half's error wins, as in a scan
    // from front to back, and it stops the second half.
    const qsizetype count = Paths.size();
    const std::atomic<bool> neverStop{false};
    if (count < ParallelScanMinimum) {
        ErrorText = ScanRange(0, count, neverStop);
        return;
    }
    std::atomic<bool> firstHalfFailed{false};
    QString secondHalfError;
    std::thread helper([&] { secondHalfError = ScanRange(count / 2, count, firstHalfFailed); });
    ErrorText = ScanRange(0, count / 2, neverStop);
    firstHalfFailed = !ErrorText.isEmpty();
    helper.join();
    if (ErrorText.isEmpty())
        ErrorText = secondHalfError;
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
