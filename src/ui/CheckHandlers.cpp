#include "CheckHandlers.h"

#include "MainWindowView.h"
#include "MessageBoxes.h"
#include "frmMain.h"
#include "check/CheckWorkflow.h"
#include "platform/Exceptions.h"
#include "servers/ProductCatalogue.h"

QString FailureText()
{
    try {
        throw;
    } catch (const Exception& error) {
        return error.Message();
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

void ShowErrorBox(TmainForm& form, const QString& text)
{
    ShowMessageBox({&form, QStringLiteral("QelbixNet Updater"), text, mkError});
}

bool CheckProduct(TmainForm& form, const QString& itemText, TProductTag tag)
{
    TCheckWorkflow check(form.FState, form.View());
    return tag == ptBot ? check.CheckBotProduct(form.FState.LangId, itemText) : check.CheckScriptProduct(form.FState.LangId, itemText);
}

void CheckPickedProduct(TmainForm& form, const QString& itemText, TProductTag tag)
{
    try {
        CheckProduct(form, itemText, tag);
    } catch (...) {
        ShowErrorBox(form, FailureText());
    }
}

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
        failure = FailureText();
    }
    form.btnCheck->StopCheckAnimation();
    form.SetControlsEnabled(true);
    form.btnCheck->setEnabled(false);
    form.btnLoad->setEnabled(false);
    form.UpdateCheckButton();
    if (timerWasActive && form.miAutoCheck->isChecked())
        form.Timer1->start();
    if (!failure.isEmpty())
        ShowErrorBox(form, failure);
}

void btnCheckClick(TmainForm& form)
{
    if (!form.cbSelectProduct->isEnabled() || form.FetchingManifest() || form.FSelfUpdateActive || form.FShuttingDown)
        return;
    if (form.ProductListEmpty()) {
        RefreshProductList(form);
        return;
    }
    if (form.FDownloading || form.btnCheck->IsCheckAnimating() || !form.ProductSelected())
        return;
    form.FProductRefreshNeeded = false;
    form.btnLoad->SetDownloadState(dvsIdle);
    form.btnCheck->StartCheckAnimation();
    form.View().ResetProgress();
    form.FState.Files.ForgetZipStates();
    QString failure;
    try {
        CheckProduct(form, form.FState.Products.SelectedText(), form.FState.Products.SelectedTag());
    } catch (...) {
        failure = FailureText();
    }
    form.btnCheck->StopCheckAnimation();
    form.UpdateCheckButton();
    if (!failure.isEmpty())
        ShowErrorBox(form, failure);
}
