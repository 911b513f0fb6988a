#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class TWorkflowView;
struct TWorkflowState;

// One file to fetch: its fields are kept apart, so no value can shift another.
struct TDownloadJob {
    QString Host;         // server group host
    QString Path;         // request path on the server
    QString Destination;  // full local path
    int64_t Size = -1;    // -1 when unknown
    QString Checksum;
    QString Sha256;       // from a signed manifest; empty: not checked
};

// What a batch ended with.
struct TBatchOutcome {
    bool Succeeded = false;
    bool Stopped = false;
    bool ServerRejected = false;  // a server refused (403, 429, 503) or was cooling down
    QStringList Failures;         // "file name: error" per failed file
};

// Single-slot products: the map packs and the captcha add-on, whose servers get many small requests.
bool IsSingleSlotProduct(const QString& productName);

// The queued downloads of one product and the run that fetches them with up to four workers,
// removing each verified file's row from the file list.
class TDownloadBatch final {
public:
    static constexpr int SlotCount = 4;
    static constexpr int PollMs = 20;
    static constexpr uint32_t FileTimeoutMs = 8000;
    static constexpr uint32_t SingleSlotIntervalMs = 500;

    TDownloadBatch(TWorkflowState& state, TWorkflowView& view) : FState(state), FView(view) {}

    const QList<TDownloadJob>& Jobs() const { return FJobs; }
    void ClearJobs() { FJobs.clear(); }
    // Appends a job unless one with the same destination (ignoring case) is queued.
    void AddDownloadJob(const QString& host, const QString& path, const QString& checksum, int64_t size,
                        const QString& destination, const QString& sha256 = {});
    // Runs every queued job; true when all arrived verified and nobody stopped. The job list is
    // empty afterwards.
    bool RunDownloadBatch(const QString& productName);
    const TBatchOutcome& LastOutcome() const { return FOutcome; }

private:
    TWorkflowState& FState;
    TWorkflowView& FView;
    QList<TDownloadJob> FJobs;
    TBatchOutcome FOutcome;
};
