#pragma once

#include <QList>
#include <QStringList>
#include <QThread>

#include <atomic>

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
    // Marks [begin, end); the message of the first file that cannot be read, else empty.
    QString ScanRange(qsizetype begin, qsizetype end, const std::atomic<bool>& stop);
};

// Whether a file with this expected checksum needs an update (missing or different); raises the
// file's error when it exists but cannot be read.
bool FileNeedsUpdate(const QString& path, const QString& expectedHash);

// Runs a scan while keeping the window responsive; one mark per path, true when the file needs an
// update. Raises the scan's error. When the application is ending, returns the marks made so far.
QList<bool> RunLocalScan(const QStringList& paths, const QStringList& hashes);
