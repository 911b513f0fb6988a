#pragma once

#include "HeadlessOutput.h"
#include "shell/WorkflowView.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

struct TWorkflowState;

// One file of a download run as the program reports it.
struct TReportedFile {
    QString Name;
    QString Destination;
    int64_t Size = -1;
    QString Error;  // of a failed file
};

// The terminal (or a pipe, or a script reading JSON) as the workflows' front end. The workflows
// run as in the window; this view reports what they show: the status line as the live line of a
// terminal, every file of a download as it starts and ends, the progress with the window's rate
// and time-left texts, error statuses and message boxes as errors. Ctrl-C is its Stop button.
class THeadlessView final : public TWorkflowView {
public:
    THeadlessView(THeadlessOutput& output, const TWorkflowState& state) : FOut(output), FState(state) {}

    void SetStatusText(const QString& text) override;
    void ShowErrorStatus(const QString& message, const QString& detail) override;
    void SetProgress(TProgressBarId bar, const TProgressState& state) override;
    void ResetProgress() override;
    void SetControlsEnabled(bool) override {}
    void SetDownloadEnabled(bool) override {}
    void SetProductUpdateDate(const QString& date) override { FUpdateDate = date; }
    void UpdateBundleSummary() override {}
    bool BundleWanted() const override { return FBundleWanted; }
    void ShowProductNews(const QString& news) override { FNews = news; }
    void ProductMarksChanged() override {}
    void DownloadStarted() override;
    void DownloadEnded(TDownloadEnd end, bool serverRejected) override;
    void DownloadComplete(const QString&) override {}
    void FileStarted(const QString& name, const QString& destination, int64_t size) override;
    void FilesProgress(const QList<TFileTransfer>& running, int64_t currentBytes, int64_t totalBytes) override;
    void FileEnded(const QString& name, const QString& destination, TFileEnd end, const QString& error) override;
    void ShowMessage(TViewMessage kind, const QString& text) override;
    void ProcessEvents() override;
    void Pause(int milliseconds) override;
    // Ctrl-C or SIGTERM arrived.
    bool StopRequested() const override;

    void SetBundleWanted(bool wanted) { FBundleWanted = wanted; }
    // The live line goes; the next report starts on a line of its own.
    void EndLive();

    // A check or a download could not read its manifest (the error status of a failed check).
    bool CheckFailed() const { return FCheckFailed; }
    // The product list lacks the products of a server that could not be read.
    bool ServerUnavailable() const { return FServerUnavailable; }
    void ForgetErrors();
    const QString& UpdateDate() const { return FUpdateDate; }
    const QString& News() const { return FNews; }

    // The last download run: how it ended and its files.
    std::optional<TDownloadEnd> DownloadEnd() const { return FDownloadEnd; }
    bool ServerRejected() const { return FServerRejected; }
    const QList<TReportedFile>& DoneFiles() const { return FDone; }
    const QList<TReportedFile>& FailedFiles() const { return FFailed; }

private:
    // Redraws the live lines, at most every so often unless now.
    void ShowLive(bool now = false);
    void ReportProgress();

    THeadlessOutput& FOut;
    const TWorkflowState& FState;
    QString FStatus;
    TProgressState FBars[2];
    bool FBundleWanted = false;
    bool FCheckFailed = false;
    bool FServerUnavailable = false;
    bool FAdviceGiven = false;
    QString FUpdateDate;
    QString FNews;

    bool FDownloading = false;
    std::optional<TDownloadEnd> FDownloadEnd;
    bool FServerRejected = false;
    QList<TReportedFile> FRunning;
    QList<TReportedFile> FDone;
    QList<TReportedFile> FFailed;
    QList<TFileTransfer> FTransfers;
    int64_t FCurrentBytes = 0;
    int64_t FTotalBytes = -1;
    bool FFileRun = false;  // the run reports its files (a batch, not a full ZIP)
    uint64_t FLastLive = 0;
    uint64_t FLastJsonProgress = 0;
    uint64_t FLastPlainProgress = 0;
    bool FProgressReported = false;
};
