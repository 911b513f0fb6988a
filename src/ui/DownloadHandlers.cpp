/*
 * Runs the Download button. While a download runs, a click requests a stop. Otherwise a click
 * downloads the selected product under the workflow lock and then checks it again.
 */
#include "DownloadHandlers.h"

#include "CheckHandlers.h"
#include "MainWindowView.h"
#include "MessageBoxes.h"
#include "frmMain.h"
#include "downloads/ProductDownloads.h"
#include "platform/Exceptions.h"
#include "shell/UiLanguages.h"
#include "shell/WorkflowLock.h"

void btnLoadClick(TmainForm& form)
{
    // A stop only sets FStopDownload for the running download to read; the button stays disabled
    // until that download ends.
    if (form.FDownloading) {
        form.FStopDownload = true;
        form.btnLoad->setText(Translate(QStringLiteral("Stopping...")));
        form.btnLoad->setEnabled(false);
        form.lblStatus->SetStatusText(Translate(QStringLiteral("Stopping download...")));
        return;
    }
    form.FStopDownload = false;
    if (!form.ProductSelected())
        return;
    // The lock is held through the download and the check after it. An empty lock means an error
    // box has already been shown.
    const std::unique_ptr<TWorkflowLock> lock = TakeWorkflowLock(form);
    if (!lock)
        return;
    const QString itemText = form.FState.Products.SelectedText();
    const TProductTag tag = form.FState.Products.SelectedTag();
    const QString& language = form.FState.LangId;
    try {
        TProductDownloads downloads(form.FState, form.View(), form.DownloadBatch());
        // The bot tag picks the bot download; every other tag takes the script download.
        if (tag == ptBot)
            downloads.DownloadBotProduct(language, itemText);
        else
            downloads.DownloadScriptProduct(language, itemText);
        // The product is checked again after the download, unless a stop was requested during it.
        if (!form.FStopDownload)
            CheckProduct(form, itemText, tag);
    } catch (...) {
        ShowErrorBox(form, FailureMessage());
    }
}
