#pragma once

#include <QList>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <mutex>

// Compares local files with their expected checksums on a thread of its own. The inputs are set
// before the thread starts and the outputs read after it has finished.
class TLocalScan final : public QThread {
public:
    QStringList Paths;
    QStringList Hashes;        // as written in the manifest; "0" checks existence only
    QList<bool> NeedsUpdate;   // one per path, sized and cleared by the caller
    QString ErrorText;         // empty unless the scan stopped on a file it could not read

protected:
    void run() override;

private:
    struct TSharedScan {
        std::atomic<qsizetype> Next{0};          // the next file to take
        std::atomic<qsizetype> FirstFailure{0};  // the earliest file that failed so far
        std::mutex Lock;                          // guards Error with FirstFailure's updates
        QString Error;
    };
    // Takes files from the shared counter until none is left, a file before them failed, or the
    // thread is asked to stop.
    void ScanShared(TSharedScan& shared);
};

// Whether a file with this expected checksum needs an update (missing or different); raises the
// file's error when it exists but cannot be read.
bool FileNeedsUpdate(const QString& path, const QString& expectedHash);

// Runs a scan while keeping the window responsive; one mark per path, true when the file needs an
// update. Raises the scan's error. When the application is ending, returns the marks made so far.
QList<bool> RunLocalScan(const QStringList& paths, const QStringList& hashes);
