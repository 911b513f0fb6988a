#pragma once

#include <QList>
#include <QString>

#include <cstdint>

// What the check, catalogue and download workflows need from the front end that shows them: the
// main window implements it, and so can a program without a window. Everything the workflows work
// on (product list, file rows, update marks) is engine data in TWorkflowState; these calls only
// show it, ask the user, or let the front end breathe while a workflow waits.

// The window's two bars: the thin one under the status line shows the progress of a check or of
// the running downloads, the upper one the number of finished downloads.
enum TProgressBarId : int {
    pbProgress = 0,  // ProgressBar1
    pbTotal = 1,     // ProgressBarTotal
};

struct TProgressState {
    int Minimum = 0;
    int Maximum = 100;
    int Position = 0;
    bool Marquee = false;  // indefinite: the amount of work is not known yet
};

enum TViewMessage : int {
    vmError = 0,   // the error box with its single OK button
    vmNotice = 1,  // a plain box without an icon
};

// How a download run ended, for the front end's buttons, timers and notices.
enum TDownloadEnd : int {
    deSucceeded = 0,
    deStopped = 1,  // the user stopped it
    deFailed = 2,
};

// One file of a running download, for a front end that reports files one by one.
struct TFileTransfer {
    QString Name;
    int64_t Received = 0;
    int64_t Expected = -1;  // -1 while the size is not known
};

// How one file of a download run ended.
enum TFileEnd : int {
    feDone = 0,  // verified and in place
    feFailed = 1,
    feStopped = 2,
};

class TWorkflowView {
public:
    virtual ~TWorkflowView() = default;

    // The status line. Every text change restores its normal look; an error status shows the
    // message in red with the advice to change the server where that applies.
    virtual void SetStatusText(const QString& text) = 0;
    virtual void ShowErrorStatus(const QString& message, const QString& detail) = 0;

    virtual void SetProgress(TProgressBarId bar, const TProgressState& state) = 0;
    // Both bars normal at 0, the total label emptied.
    virtual void ResetProgress() = 0;

    // The controls that could start another workflow, as one.
    virtual void SetControlsEnabled(bool enabled) = 0;
    virtual void SetDownloadEnabled(bool enabled) = 0;
    virtual void SetProductUpdateDate(const QString& date) = 0;
    // The full-ZIP figures or the file rows changed.
    virtual void UpdateBundleSummary() = 0;
    // Whether the user wants the selected product as one full ZIP archive.
    virtual bool BundleWanted() const = 0;
    virtual void ShowProductNews(const QString& news) = 0;
    // The update marks of the products changed.
    virtual void ProductMarksChanged() = 0;

    // A download run begins and ends; the front end marks itself busy, offers Stop, pauses its
    // automatic checks and restores them afterwards unless a server rejected the downloads.
    virtual void DownloadStarted() = 0;
    virtual void DownloadEnded(TDownloadEnd end, bool serverRejected) = 0;
    // A product finished downloading; a front end out of sight tells the user.
    virtual void DownloadComplete(const QString& productName) = 0;
    // The files of a download run one by one, for a front end that reports each file instead of
    // drawing rows (the window's rows show the same through the file rows' progress texts). The
    // progress comes on every poll of the run, with the bytes of the whole run (total -1 while a
    // size is unknown).
    virtual void FileStarted(const QString& /*name*/, const QString& /*destination*/, int64_t /*size*/) {}
    virtual void FilesProgress(const QList<TFileTransfer>& /*running*/, int64_t /*currentBytes*/, int64_t /*totalBytes*/) {}
    virtual void FileEnded(const QString& /*name*/, const QString& /*destination*/, TFileEnd /*end*/, const QString& /*error*/) {}

    virtual void ShowMessage(TViewMessage kind, const QString& text) = 0;

    // Lets the front end handle what is pending (clicks, paints, the Stop button) while a workflow
    // waits; called every few milliseconds.
    virtual void ProcessEvents() = 0;
    // Waits this long between two polls of a workflow, handling events as they come.
    virtual void Pause(int milliseconds) = 0;
    // The user asked to stop the running download.
    virtual bool StopRequested() const = 0;
};

// The front end of one tracked single download (the self-update's panel): a caption, a detail
// line, a bar from 0 to 1000 and its own stop flag.
class TTrackedDownloadView {
public:
    virtual ~TTrackedDownloadView() = default;
    virtual void SetCaption(const QString& text) = 0;
    virtual void SetDetail(const QString& text) = 0;
    virtual void SetPosition(int position) = 0;
    // Shows the changes at once.
    virtual void Repaint() = 0;
    virtual void ProcessEvents() = 0;
    virtual bool StopRequested() const = 0;
};
