/*
 * Sets up and drives one headless command. Open builds the installation's settings, deployment,
 * servers, language and the shared workflow state that the view and the download batch are built
 * on, so it must run before the other steps use the settings or the state. A command then takes
 * the workflow lock, selects servers and a product, and may run a check. Each early exit goes
 * through Finish, which closes the live lines, writes the summary event and logs the result,
 * returning the exit code for the caller to hand back.
 */
#include "HeadlessSession.h"

#include "ExitCodes.h"
#include "ProductNameMatch.h"
#include "check/CheckWorkflow.h"
#include "downloads/BundleWorkFolder.h"
#include "downloads/ParallelDownloads.h"
#include "platform/Clock.h"
#include "platform/ExecutablePath.h"
#include "platform/StopSignals.h"
#include "platform/TempFiles.h"
#include "servers/ProductCatalogue.h"
#include "servers/ServerSelection.h"
#include "servers/ServerTable.h"
#include "shell/DeploymentConfig.h"
#include "shell/Diagnostics.h"
#include "shell/PlaceholderText.h"
#include "shell/SettingKeys.h"
#include "shell/UiLanguages.h"
#include "shell/WorkflowLock.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QThread>

namespace {

// Time between lock attempts; a --wait of 5 seconds gives roughly fifty attempts before the
// command gives up.
constexpr unsigned long LockPollMs = 100;

// Every diagnostics line of a command starts with this, so the lines of one command can be told
// apart in the shared log.
QString LogPrefix(THeadlessCommand command)
{
    return QStringLiteral("headless ") + CommandName(command);
}

}  // namespace

// All paths Open builds (deployment.xml, the Settings folder) are relative to this folder.
QString HeadlessUpdaterFolder()
{
    return QFileInfo(RunningExecutablePath()).absolutePath();
}

// FView and FBatch receive FState, which is declared before them and so is constructed first;
// reordering the fields would hand them an unbuilt state. FRequest is a reference, so the request
// must outlive the session.
THeadlessSession::THeadlessSession(const THeadlessRequest& request, THeadlessOutput& output)
    : FRequest(request), FOut(output), FView(output, FState), FBatch(FState, FView)
{
}

void THeadlessSession::Open()
{
    FUpdaterFolder = HeadlessUpdaterFolder();
    SetDownloadConnectionLimit();
    // The deployment is read before the servers are configured, as the host list and port come
    // from it.
    const TDeploymentConfig deployment = LoadDeploymentConfig(FUpdaterFolder + QStringLiteral("/deployment.xml"));
    Servers().Configure(deployment.Hosts, deployment.Port);
    FState.Deployment = deployment;
    // The session owns the settings; FState.Config is a plain pointer to them, valid only while
    // the session lives.
    FConfig = std::make_unique<TLocalSettings>(FUpdaterFolder + QStringLiteral("/Settings/updaterConfig.xml"));
    FConfig->MigrateIni(FUpdaterFolder + QStringLiteral("/Settings/language.ini"));
    FState.Config = FConfig.get();
    FState.UpdaterFolder = FUpdaterFolder;
    // A --language given on the command line wins; otherwise the stored setting is used.
    SetCurrentLanguage(FRequest.Language.value_or(FConfig->Read(SettingKeys::Language)));
    // Manifest errors become error statuses on the view, which sets the CheckFailed and
    // ServerUnavailable flags the commands read; the lambda holds this, so the session must
    // outlive the manifests' use of it.
    FState.Manifests.SetErrorSink([this](const QString& message, const QString& detail) { FView.ShowErrorStatus(message, detail); });
    LogDiagnostics(LogPrefix(FRequest.Command) + QStringLiteral(" started"));
    // The counts are logged only when something was removed.
    if (const int removed = RemoveStaleTemporaryFiles(); removed > 0)
        LogDiagnostics(QStringLiteral("stale temporary files removed=%1").arg(removed));
    if (const int removed = RemoveStaleBundleWork(); removed > 0)
        LogDiagnostics(QStringLiteral("stale full ZIP work folders removed=%1").arg(removed));
}

bool THeadlessSession::Interrupted() const
{
    return StopSignalCount() > 0;
}

// The interrupt test comes before the timeout test, so Ctrl-C while waiting ends as interrupted
// rather than busy. With --wait 0 the first failed attempt already reaches the limit (elapsed 0 >=
// 0), so the command refuses at once without the waiting notice.
int THeadlessSession::TakeWorkflowLock(TWorkflowLock& lock)
{
    const uint64_t started = TickMs();
    // Widening before multiplying keeps a large wait from overflowing int.
    const uint64_t waitMs = static_cast<uint64_t>(FRequest.WaitSeconds) * 1000;
    bool announced = false;
    while (!lock.TryAcquire()) {
        if (Interrupted())
            return Finish(heInterrupted, QStringLiteral("interrupted"));
        if (TickMs() - started >= waitMs) {
            FOut.Error(WorkflowBusyText());
            LogDiagnostics(LogPrefix(FRequest.Command) + QStringLiteral(" refused: another updater is working on this installation"));
            return Finish(heFailure, QStringLiteral("busy"));
        }
        // The notice is given once, after the first failed attempt, not on every poll.
        if (!announced) {
            announced = true;
            const QString text = FillPlaceholders(Translate(QStringLiteral("Another updater is working on this installation. "
                                                                           "Waiting up to %d sec...")),
                                                  {QString::number(FRequest.WaitSeconds)});
            // Outside JSON the notice goes to standard error, leaving standard output to results.
            if (FOut.Json())
                FOut.Event(QStringLiteral("waiting"), {{QStringLiteral("message"), text}, {QStringLiteral("seconds"), FRequest.WaitSeconds}});
            else
                FOut.Error(text);
            LogDiagnostics(LogPrefix(FRequest.Command) + QStringLiteral(" waits for another updater"));
        }
        QThread::msleep(LockPollMs);
    }
    LogDiagnostics(LogPrefix(FRequest.Command) + QStringLiteral(" holds the workflow lock"));
    // The other front end may have changed the settings while this one waited.
    FConfig->ReloadIfChanged();
    return heDone;
}

// A failed selection is only logged; the command goes on with the servers as configured.
void THeadlessSession::SelectServers()
{
    try {
        SelectServersAutomatically(*FConfig, {FRequest.Server, false});
    } catch (const std::exception& error) {
        LogDiagnostics(QStringLiteral("automatic server selection failed: ") + QString::fromUtf8(error.what()));
    }
}

int THeadlessSession::SelectProduct()
{
    // EndLive after loading lets the error lines below start on a line of their own.
    TProductCatalogue(FState, FView).LoadProductList(FState.LangId);
    FView.EndLive();
    if (Interrupted())
        return Finish(heInterrupted, QStringLiteral("interrupted"));
    QList<TProductName> names;
    QStringList shown;
    for (int i = 0; i < FState.Products.Count(); ++i) {
        // Each product keeps both its item text and its display text, so the user may type either.
        names.append({FState.Products.Text(i), ProductDisplayText(FState.Products.Text(i))});
        shown << names.last().DisplayText;
    }
    const TProductMatch match = MatchProductName(FRequest.Product, names);
    if (match.Index >= 0) {
        FState.Products.Select(match.Index);
        return heDone;
    }
    // A server that failed outranks an unknown name: the exit is a failure, not a usage error.
    if (FView.ServerUnavailable())
        return Finish(heFailure, QStringLiteral("failed"));  // the product may be on the server that failed

    FOut.Error(FillPlaceholders(Translate(QStringLiteral("No product is named \"%s\".")), {FRequest.Product}));
    if (!FOut.Json()) {
        FOut.Error(match.NearNames.isEmpty() ? Translate(QStringLiteral("The products are:")) : Translate(QStringLiteral("Did you mean:")));
        // With no near names the whole product list is shown instead.
        for (const QString& name : match.NearNames.isEmpty() ? shown : match.NearNames)
            FOut.Error(QStringLiteral("  ") + name);
    }
    // In JSON the lists travel as summary fields, since the lines above are written only outside
    // JSON.
    return Finish(heUsage, QStringLiteral("unknown-product"),
                  {{QStringLiteral("nearNames"), QJsonArray::fromStringList(match.NearNames)},
                   {QStringLiteral("products"), QJsonArray::fromStringList(shown)}});
}

bool THeadlessSession::CheckProduct()
{
    // Clearing the flags first means CheckFailed afterwards reflects only this check.
    FView.ForgetErrors();  // the check's own errors decide
    TCheckWorkflow check(FState, FView);
    const bool result = ProductTag() == ptBot ? check.CheckBotProduct(FState.LangId, ProductItem())
                                              : check.CheckScriptProduct(FState.LangId, ProductItem());
    FView.EndLive();
    return result;
}

QJsonObject THeadlessSession::RowFields(int row) const
{
    bool known = false;
    // A size text that doesn't parse, or a row beyond the size list, leaves known false and gives
    // -1; "1234" gives 1234.
    const qint64 size = FState.Files.FileSizes().value(row).toLongLong(&known);
    return {{QStringLiteral("name"), FState.Files.Name(row)},
            {QStringLiteral("size"), known ? size : -1},
            {QStringLiteral("ignored"), !FState.Files.Ticked(row)}};
}

// The four fields inserted here replace any of the same name the caller passed. JSON learns of a
// stop from result "interrupted", so "Stopped" is printed only in the other modes.
int THeadlessSession::Finish(int exitCode, const QString& result, QJsonObject fields)
{
    FView.EndLive();
    if (exitCode == heInterrupted && !FOut.Json())
        FOut.Error(Translate(QStringLiteral("Stopped")));
    fields.insert(QStringLiteral("command"), CommandName(FRequest.Command));
    if (!FRequest.Product.isEmpty())
        fields.insert(QStringLiteral("product"), FState.Products.ProductSelected() ? ProductItem() : FRequest.Product);
    fields.insert(QStringLiteral("result"), result);
    fields.insert(QStringLiteral("exitCode"), exitCode);
    FOut.Event(QStringLiteral("summary"), fields);
    LogDiagnostics(LogPrefix(FRequest.Command) + QStringLiteral(" ended result=%1 exit=%2").arg(result).arg(exitCode));
    return exitCode;
}
