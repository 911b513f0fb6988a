#pragma once

#include "shell/WorkflowView.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

// A front end of the workflows without a window, as a terminal program would be: it writes down
// everything it is shown, in order, and answers the stop question from a flag the test sets.
class TRecordingView final : public TWorkflowView {
public:
    struct TMessage {
        TViewMessage Kind;
        QString Text;
    };

    void SetStatusText(const QString& text) override;
    void ShowErrorStatus(const QString& message, const QString& detail) override;
    void SetProgress(TProgressBarId bar, const TProgressState& state) override;
    void ResetProgress() override;
    void SetControlsEnabled(bool enabled) override { ControlsEnabled = enabled; }
    void SetDownloadEnabled(bool enabled) override { DownloadEnabled = enabled; }
    void SetProductUpdateDate(const QString& date) override { UpdateDate = date; }
    void UpdateBundleSummary() override {}
    bool BundleWanted() const override { return WantBundle; }
    void ShowProductNews(const QString& news) override { News << news; }
    void ProductMarksChanged() override { ++MarksChanged; }
    void DownloadStarted() override;
    void DownloadEnded(TDownloadEnd end, bool serverRejected) override;
    void DownloadComplete(const QString& productName) override { Completed << productName; }
    void ShowMessage(TViewMessage kind, const QString& text) override { Messages.append({kind, text}); }
    void ProcessEvents() override;
    void Pause(int milliseconds) override;
    bool StopRequested() const override { return Stop; }

    QStringList Statuses;  // every text of the status line, error statuses included
    QStringList Errors;    // the error statuses
    TProgressState Bars[2];
    int MarqueeUpdates = 0;  // updates of the progress bar that showed an indefinite bar
    bool ControlsEnabled = true;
    bool DownloadEnabled = false;
    QString UpdateDate;
    QStringList News;
    int MarksChanged = 0;
    bool Downloading = false;
    QList<QPair<TDownloadEnd, bool>> Ends;  // how each download run ended, and whether rejected
    QStringList Completed;
    QList<TMessage> Messages;
    bool WantBundle = false;
    bool Stop = false;
    // Runs whenever the workflow lets the front end handle events.
    std::function<void()> OnProcessEvents;
};
