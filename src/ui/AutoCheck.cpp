/*
 * Runs the bot product's update check from the automatic timer and from the menu, and turns
 * automatic checking on or off. Both check paths stop the timer, take the workflow lock, find the
 * bot product (reloading the list once if needed), select and check it, and a scope guard then
 * restarts or stops the timer by the menu's check mark. The timer path stays quiet when the lock
 * is busy and backs off while an update keeps waiting.
 */
#include "AutoCheck.h"

#include "CheckHandlers.h"
#include "MainWindowView.h"
#include "ProductNames.h"
#include "TrayNotice.h"
#include "frmMain.h"
#include "check/CheckWorkflow.h"
#include "platform/Exceptions.h"
#include "servers/ProductCatalogue.h"
#include "shell/Diagnostics.h"
#include "shell/SettingKeys.h"
#include "shell/UiLanguages.h"
#include "shell/WorkflowLock.h"

#include <QScopeGuard>

#include <memory>

namespace {

bool AutoCheckBlocked(const TmainForm& form)
{
    // Shutdown, another running workflow, or a disabled product selector each keep a check from
    // starting.
    return form.FShuttingDown || form.WorkflowBusy() || !form.cbSelectProduct->isEnabled();
}

void ResumeTimer(TmainForm& form)
{
    if (form.miAutoCheck->isChecked())
        form.Timer1->start();
    else
        form.Timer1->stop();
}

// The main bot product's index in the selector; the list is reloaded once when it is missing.
int FindBotProduct(TmainForm& form)
{
    const QString bot = QString::fromLatin1(BotProductName);
    int index = form.FState.Products.IndexOf(bot);
    if (index < 0) {
        TProductCatalogue(form.FState, form.View()).LoadProductList(QString::fromLatin1(ProductLanguage));
        index = form.FState.Products.IndexOf(bot);
    }
    return index;
}

// Selects the bot and checks it; true when an update is available.
bool CheckBot(TmainForm& form, int index)
{
    form.FState.Products.Select(index);
    form.UpdateProductHeader();
    return TCheckWorkflow(form.FState, form.View()).CheckBotProduct(QString::fromLatin1(ProductLanguage), QString::fromLatin1(BotProductName));
}

// The automatic check takes its turn quietly: while another updater works on the installation it
// waits for the next round instead of showing an error to nobody.
std::unique_ptr<TWorkflowLock> QuietWorkflowLock(TmainForm& form)
{
    auto lock = std::make_unique<TWorkflowLock>(form.FState.UpdaterFolder);
    try {
        if (!lock->TryAcquire()) {
            LogDiagnostics(QStringLiteral("automatic check skipped: ") + WorkflowBusyText());
            return nullptr;
        }
    } catch (const Exception& error) {
        LogDiagnostics(QStringLiteral("automatic check skipped: ") + error.Message());
        return nullptr;
    }
    // The settings are reloaded only once the lock is held, since the other program may have
    // written them meanwhile; the folder button follows a change.
    if (form.FConfig && form.FConfig->ReloadIfChanged())
        form.UpdateFolderButton();
    return lock;
}

}  // namespace

void Timer1Timer(TmainForm& form)
{
    if (AutoCheckBlocked(form) || !form.miAutoCheck->isChecked())
        return;
    form.Timer1->stop();
    // The guard runs on every return below, the early ones included, so the timer's state always
    // ends up following the menu check.
    const auto resume = qScopeGuard([&form] { ResumeTimer(form); });
    const std::unique_ptr<TWorkflowLock> lock = QuietWorkflowLock(form);
    if (!lock)
        return;
    try {
        const int index = FindBotProduct(form);
        if (index < 0)
            return;
        if (CheckBot(form, index)) {
            ShowTrayNotice(form, Translate(QStringLiteral("Status: update is available")) + QStringLiteral(": ") +
                                     QString::fromLatin1(MainProductDisplayName));
            // Example: with an update still waiting three rounds in a row, starting from 0, the
            // interval grows to 1, 2, then 3 times ReminderHourMs, unless the cap stops it first.
            if (form.FBotReminderHours < MaxReminderHours)
                ++form.FBotReminderHours;
            form.Timer1->setInterval(form.FBotReminderHours * ReminderHourMs);
        } else if (form.FState.BotCheckSucceeded) {
            form.FBotReminderHours = 0;
            form.Timer1->setInterval(AutoCheckIntervalMs);
        }
    } catch (...) {
        ResumeTimer(form);
        ShowErrorBox(form, FailureMessage());
    }
}

void miAutoCheckClick(TmainForm& form)
{
    if (form.FConfig)
        form.FConfig->Write(SettingKeys::AutoCheck, form.miAutoCheck->isChecked());
    form.FBotReminderHours = 0;
    form.Timer1->stop();
    form.Timer1->setInterval(AutoCheckIntervalMs);
    // While a self-update is active the timer stays stopped even with the menu item checked.
    if (form.miAutoCheck->isChecked() && !form.FSelfUpdateActive)
        form.Timer1->start();
}

void miCheckForUpdatesClick(TmainForm& form)
{
    if (AutoCheckBlocked(form))
        return;
    form.Timer1->stop();
    const auto resume = qScopeGuard([&form] { ResumeTimer(form); });
    // Unlike the timer path, this path takes the lock through TakeWorkflowLock instead of the
    // quiet variant.
    const std::unique_ptr<TWorkflowLock> lock = TakeWorkflowLock(form);
    if (!lock)
        return;
    try {
        const int index = FindBotProduct(form);
        if (index < 0)
            return;
        CheckBot(form, index);
        // The tray notice repeats the status text the check left behind.
        ShowTrayNotice(form, form.lblStatus->StatusText());
    } catch (...) {
        ResumeTimer(form);
        ShowErrorBox(form, FailureMessage());
    }
}
