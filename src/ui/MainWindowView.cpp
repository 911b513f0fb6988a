/*
 * Forwards each workflow call to the main form's widgets, so workflow code drives the window only
 * through this view. Most calls are one-line forwards. The one state kept here is whether the
 * automatic-check timer was running when a download began, so DownloadStarted must come before
 * DownloadEnded for the timer to be restored.
 */
#include "MainWindowView.h"

#include "ErrorStatus.h"
#include "NewsPanel.h"
#include "MessageBoxes.h"
#include "TrayNotice.h"
#include "frmMain.h"
#include "shell/UiLanguages.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

void TMainWindowView::SetStatusText(const QString& text)
{
    FForm.lblStatus->SetStatusText(text);
}

void TMainWindowView::ShowErrorStatus(const QString& message, const QString& detail)
{
    ::ShowErrorStatus(FForm, message, detail);
}

void TMainWindowView::SetProgress(TProgressBarId bar, const TProgressState& state)
{
    QProgressBar* control = bar == pbTotal ? FForm.ProgressBarTotal : FForm.ProgressBar1;
    // A marquee is a bar without a range; the calls are cheap when nothing changes.
    const int minimum = state.Marquee ? 0 : state.Minimum;
    // The maximum never drops below the minimum: Minimum 10 and Maximum 5 give the range 10..10. A
    // marquee gets 0..0, which the bar shows as busy.
    const int maximum = state.Marquee ? 0 : std::max(state.Minimum, state.Maximum);
    if (control->minimum() != minimum || control->maximum() != maximum)
        control->setRange(minimum, maximum);
    // A marquee keeps its position, since a 0..0 range has nothing to show.
    if (!state.Marquee && control->value() != state.Position) {
        // The bar paints with the next round of events, not at once: a check sets it per file.
        control->setUpdatesEnabled(false);
        control->setValue(state.Position);
        control->setUpdatesEnabled(true);
    }
}

void TMainWindowView::ResetProgress()
{
    for (QProgressBar* bar : {FForm.ProgressBarTotal, FForm.ProgressBar1}) {
        // A bar left with an empty range, such as a marquee, gets 0..100 back, so value 0 shows as
        // an empty bar and not as a busy one.
        if (bar->maximum() == bar->minimum())
            bar->setRange(0, 100);
        bar->setValue(0);
    }
    FForm.lblTotal->clear();
}

void TMainWindowView::SetControlsEnabled(bool enabled)
{
    FForm.SetControlsEnabled(enabled);
}

void TMainWindowView::SetDownloadEnabled(bool enabled)
{
    FForm.btnLoad->setEnabled(enabled);
}

void TMainWindowView::SetProductUpdateDate(const QString& date)
{
    FForm.SetProductUpdateDate(date);
}

void TMainWindowView::UpdateBundleSummary()
{
    FForm.UpdateBundleSummary();
}

bool TMainWindowView::BundleWanted() const
{
    return FForm.FBundleCheck && FForm.FBundleCheck->isChecked();
}

void TMainWindowView::ShowProductNews(const QString& news)
{
    FForm.News().ShowProductNews(news);
}

void TMainWindowView::ProductMarksChanged()
{
    FForm.cbSelectProduct->update();
    FForm.cbSelectProduct->view()->viewport()->update();
}

void TMainWindowView::DownloadStarted()
{
    // Saved before stopping, so DownloadEnded restarts the timer only if it was running.
    FTimerWasActive = FForm.Timer1->isActive();
    FForm.Timer1->stop();
    FForm.btnLoad->SetDownloadState(dvsDownloading);
    FForm.FDownloading = true;
    // StopRequested reads this flag, so clearing it keeps a Stop from an earlier download from
    // ending this one at once.
    FForm.FStopDownload = false;
    FForm.btnLoad->setText(Translate(QStringLiteral("Stop")));
    FForm.btnLoad->setEnabled(true);
    FForm.UpdateFolderButton();
}

void TMainWindowView::DownloadEnded(TDownloadEnd end, bool serverRejected)
{
    // Stopped goes back to idle, succeeded to complete, and every other end to failed.
    FForm.btnLoad->SetDownloadState(end == deStopped ? dvsIdle : end == deSucceeded ? dvsComplete : dvsFailed);
    FForm.FDownloading = false;
    FForm.btnLoad->RefreshDownloadCaption();
    // The timer returns only if it ran before, automatic checks are still ticked and the server
    // did not reject the request.
    if (FTimerWasActive && FForm.miAutoCheck->isChecked() && !serverRejected)
        FForm.Timer1->start();
    FForm.UpdateFolderButton();
}

void TMainWindowView::DownloadComplete(const QString& productName)
{
    // The tray notice appears only when the window is hidden or not active.
    if (!FForm.isVisible() || !FForm.isActiveWindow())
        ShowTrayNotice(FForm, Translate(QStringLiteral("Download complete: ")) + productName);
}

void TMainWindowView::ShowMessage(TViewMessage kind, const QString& text)
{
    ShowMessageBox({&FForm, QStringLiteral("QelbixNet Updater"), text, kind == vmNotice ? mkNotice : mkError});
}

void TMainWindowView::ProcessEvents()
{
    QCoreApplication::processEvents();
}

void TMainWindowView::Pause(int milliseconds)
{
    // A short event loop of its own: the window answers at once instead of after the pause.
    QEventLoop pause;
    // The timer's context is the loop object, so the quit cannot reach a loop that has already
    // gone.
    QTimer::singleShot(milliseconds, &pause, &QEventLoop::quit);
    pause.exec();
}

bool TMainWindowView::StopRequested() const
{
    return FForm.FStopDownload;
}
