#pragma once

#include "shell/WorkflowView.h"

class TmainForm;

// The main window as the front end of the workflows: the status line, the two bars, the controls,
// the news box, the Download button as Stop, the automatic-check timer and the message boxes.
class TMainWindowView final : public TWorkflowView {
public:
    explicit TMainWindowView(TmainForm& form) : FForm(form) {}

    void SetStatusText(const QString& text) override;
    void ShowErrorStatus(const QString& message, const QString& detail) override;
    void SetProgress(TProgressBarId bar, const TProgressState& state) override;
    void ResetProgress() override;
    void SetControlsEnabled(bool enabled) override;
    void SetDownloadEnabled(bool enabled) override;
    void SetProductUpdateDate(const QString& date) override;
    void UpdateBundleSummary() override;
    bool BundleWanted() const override;
    void ShowProductNews(const QString& news) override;
    void ProductMarksChanged() override;
    void DownloadStarted() override;
    void DownloadEnded(TDownloadEnd end, bool serverRejected) override;
    void DownloadComplete(const QString& productName) override;
    void ShowMessage(TViewMessage kind, const QString& text) override;
    void ProcessEvents() override;
    void Pause(int milliseconds) override;
    bool StopRequested() const override;

private:
    TmainForm& FForm;
    bool FTimerWasActive = false;
};
