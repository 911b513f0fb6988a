/*
 * Records what the workflows show into the public fields of TRecordingView; nothing is drawn.
 */
#include "RecordingView.h"

#include <QCoreApplication>
#include <QThread>

void TRecordingView::SetStatusText(const QString& text)
{
    Statuses << text;
}

void TRecordingView::ShowErrorStatus(const QString& message, const QString& detail)
{
    Statuses << message;
    // An error lands in both lists; with a detail the error entry is "message / detail", e.g.
    // "Failed" and "timeout" give "Failed / timeout".
    Errors << (detail.isEmpty() ? message : message + QStringLiteral(" / ") + detail);
}

void TRecordingView::SetProgress(TProgressBarId bar, const TProgressState& state)
{
    Bars[bar] = state;
    // Only marquee states of pbProgress are counted; the total bar is stored but never counted.
    if (bar == pbProgress && state.Marquee)
        ++MarqueeUpdates;
}

void TRecordingView::ResetProgress()
{
    Bars[pbProgress] = {};
    Bars[pbTotal] = {};
}

void TRecordingView::DownloadStarted()
{
    Downloading = true;
    // A new run clears Stop, so a stop set for the previous run does not end this one.
    Stop = false;
}

void TRecordingView::DownloadEnded(TDownloadEnd end, bool serverRejected)
{
    Downloading = false;
    Ends.append({end, serverRejected});
}

void TRecordingView::ProcessEvents()
{
    QCoreApplication::processEvents();
    // The hook runs after Qt's events, so a test can act in the middle of a workflow.
    if (OnProcessEvents)
        OnProcessEvents();
}

void TRecordingView::Pause(int milliseconds)
{
    // Pause really sleeps the calling thread.
    QThread::msleep(static_cast<unsigned long>(milliseconds));
}
