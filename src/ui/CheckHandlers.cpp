/*
 * Runs the main form's product checks and product-list refreshes. Each run takes a workflow lock
 * tied to the updater folder, runs a TCheckWorkflow or TProductCatalogue against the form's state
 * and view, and then puts the buttons and animation back in order. Exceptions are caught, turned
 * into FailureMessage text, and shown in an error box only after the controls are restored. The
 * manual check asks for a product-list refresh instead of a check while the list is empty.
 */
#include "CheckHandlers.h"

#include "ErrorStatus.h"
#include "MainWindowView.h"
#include "MessageBoxes.h"
#include "frmMain.h"
#include "check/CheckWorkflow.h"
#include "platform/Exceptions.h"
#include "servers/ProductCatalogue.h"
#include "shell/WorkflowLock.h"

void ShowErrorBox(TmainForm& form, const QString& text)
{
    ShowMessageBox({&form, QStringLiteral("QelbixNet Updater"), text, mkError});
}

// Returns null after showing an error box when acquiring the lock throws, or when another workflow
// holds the lock; in the busy case the status line shows it too. The caller keeps the returned
// object for as long as its work runs. On success, a changed configuration is reloaded first so
// the folder button matches it.
std::unique_ptr<TWorkflowLock> TakeWorkflowLock(TmainForm& form)
{
    auto lock = std::make_unique<TWorkflowLock>(form.FState.UpdaterFolder);
    bool acquired = false;
    try {
        acquired = lock->TryAcquire();
    } catch (...) {
        ShowErrorBox(form, FailureMessage());
        return nullptr;
    }
    if (!acquired) {
        ShowErrorStatus(form, WorkflowBusyText(), QString());
        ShowErrorBox(form, WorkflowBusyText());
        return nullptr;
    }
    if (form.FConfig && form.FConfig->ReloadIfChanged())
        form.UpdateFolderButton();
    return lock;
}

bool CheckProduct(TmainForm& form, const QString& itemText, TProductTag tag)
{
    TCheckWorkflow check(form.FState, form.View());
    // ptBot runs the bot check; every other tag runs the script check.
    return tag == ptBot ? check.CheckBotProduct(form.FState.LangId, itemText) : check.CheckScriptProduct(form.FState.LangId, itemText);
}

void CheckPickedProduct(TmainForm& form, const QString& itemText, TProductTag tag)
{
    const std::unique_ptr<TWorkflowLock> lock = TakeWorkflowLock(form);
    if (!lock) {
        // The rows of the product picked before do not belong to this one.
        form.FState.Files.Clear();
        form.btnLoad->setEnabled(false);
        return;
    }
    try {
        CheckProduct(form, itemText, tag);
    } catch (...) {
        ShowErrorBox(form, FailureMessage());
    }
}

// Returns without doing anything before startup has loaded, while the product box is disabled,
// during a workflow, or while shutting down. Timer1 is stopped so an automatic check cannot tick
// in the middle of the refresh.
void RefreshProductList(TmainForm& form)
{
    if (!form.FStartupLoaded || !form.cbSelectProduct->isEnabled() || form.WorkflowBusy() || form.FShuttingDown)
        return;
    const bool timerWasActive = form.Timer1->isActive();
    form.Timer1->stop();
    form.SetControlsEnabled(false);
    form.btnCheck->StartCheckAnimation();
    form.FProductRefreshNeeded = false;
    QString failure;
    try {
        TProductCatalogue(form.FState, form.View()).RefreshProductList();
    } catch (...) {
        failure = FailureMessage();
    }
    form.btnCheck->StopCheckAnimation();
    form.SetControlsEnabled(true);
    // Both buttons are switched off after the refresh, and UpdateCheckButton then sets the check
    // button anew.
    form.btnCheck->setEnabled(false);
    form.btnLoad->setEnabled(false);
    form.UpdateCheckButton();
    // Restarts Timer1 only if it was running before and automatic checking is still chosen.
    if (timerWasActive && form.miAutoCheck->isChecked())
        form.Timer1->start();
    if (!failure.isEmpty())
        ShowErrorBox(form, failure);
}

void btnCheckClick(TmainForm& form)
{
    if (!form.cbSelectProduct->isEnabled() || form.FetchingManifest() || form.FSelfUpdateActive || form.FShuttingDown)
        return;
    // With no products listed, the check button loads the product list instead of checking.
    if (form.ProductListEmpty()) {
        RefreshProductList(form);
        return;
    }
    if (form.FDownloading || form.btnCheck->IsCheckAnimating() || !form.ProductSelected())
        return;
    // The lock stays held until this function returns, so it covers the whole check.
    const std::unique_ptr<TWorkflowLock> lock = TakeWorkflowLock(form);
    if (!lock)
        return;
    form.FProductRefreshNeeded = false;
    // The previous download figure, progress and zip states are cleared so they cannot be mistaken
    // for this check's results.
    form.btnLoad->SetDownloadState(dvsIdle);
    form.btnCheck->StartCheckAnimation();
    form.View().ResetProgress();
    form.FState.Files.ForgetZipStates();
    QString failure;
    try {
        CheckProduct(form, form.FState.Products.SelectedText(), form.FState.Products.SelectedTag());
    } catch (...) {
        failure = FailureMessage();
    }
    form.btnCheck->StopCheckAnimation();
    form.UpdateCheckButton();
    if (!failure.isEmpty())
        ShowErrorBox(form, failure);
}
