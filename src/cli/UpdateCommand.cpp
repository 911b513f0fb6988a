/*
 * Runs the "update" command the way the window's Download button does. Holding the workflow lock,
 * it selects servers and the product, stores a download folder if one was given, and chooses
 * between file-by-file and full ZIP. It then checks, downloads and checks again. Every exit goes
 * through session.Finish with an outcome, a word and, once a download has been tried, a JSON
 * object listing installed and failed files, later joined by the files still remaining. Success is
 * decided by the follow-up check, not by the download's result alone.
 */
#include "UpdateCommand.h"

#include "ExitCodes.h"
#include "HeadlessSession.h"
#include "downloads/ProductDownloads.h"
#include "servers/ProductFolders.h"
#include "shell/Diagnostics.h"
#include "shell/PlaceholderText.h"
#include "shell/SettingKeys.h"
#include "shell/UiLanguages.h"
#include "shell/WorkflowLock.h"

#include <QFileInfo>
#include <QJsonArray>

namespace {

// Each file becomes {name, path}; withError also adds the file's error text, which only the failed
// list uses.
QJsonArray FileList(const QList<TReportedFile>& files, bool withError)
{
    QJsonArray list;
    for (const TReportedFile& file : files) {
        QJsonObject fields{{QStringLiteral("name"), file.Name}, {QStringLiteral("path"), file.Destination}};
        if (withError)
            fields.insert(QStringLiteral("error"), file.Error);
        list.append(fields);
    }
    return list;
}

// The files a full ZIP run installed: its rows in the installed state.
QJsonArray InstalledByFullZip(const TFileRowsModel& files)
{
    QJsonArray list;
    // When the model holds no ZIP states, the list stays empty instead of asking ZipState for each
    // row.
    if (!files.HasZipStates())
        return list;
    // Rows are looked up by name, because ZipState takes a file name rather than a row.
    for (int row = 0; row < files.Count(); ++row) {
        if (files.ZipState(files.Name(row)) == zsInstalled)
            list.append(QJsonObject{{QStringLiteral("name"), files.Name(row)}});
    }
    return list;
}

// Whether the window would fetch the product as its full ZIP: asked for on the command line, or
// the product's "Full ZIP (all files)" box as the window stored it.
bool FullZipWanted(THeadlessSession& session)
{
    // Only script products that are bundles can come as a full ZIP; bots and other scripts always
    // go file by file, whatever the command line asks.
    const QString item = session.ProductItem();
    if (session.ProductTag() != ptScript || !IsBundleProduct(item))
        return false;
    // --full-zip and --files override the stored box; tcStored falls through to read it.
    switch (session.Request().Transfer) {
    case tcFullZip:
        return true;
    case tcFiles:
        return false;
    case tcStored:
        break;
    }
    // The stored box is kept per product folder key, with SettingKeys::FullZipDefault when nothing
    // is stored.
    return session.Config().ReadBool(SettingKeys::FullZipProductsSection, ProductFolderKeyOf(item), SettingKeys::FullZipDefault);
}

}  // namespace

int RunUpdateCommand(THeadlessSession& session)
{
    // The lock is held for the whole run. Any outcome of TakeWorkflowLock other than heDone is
    // returned unchanged.
    TWorkflowLock lock(session.UpdaterFolder());
    if (const int refused = session.TakeWorkflowLock(lock); refused != heDone)
        return refused;
    // Servers are selected before the product; the result of this selection is not checked here.
    session.SelectServers();
    if (const int failed = session.SelectProduct(); failed != heDone)
        return failed;
    const QString item = session.ProductItem();
    THeadlessOutput& out = session.Output();
    THeadlessView& view = session.View();
    TWorkflowState& state = session.State();

    // An empty --folder leaves the stored download folder as it is.
    if (const QString folder = session.Request().Folder; !folder.isEmpty()) {
        const QFileInfo chosen(folder);
        // A missing folder is a usage error: nothing is created and nothing is stored.
        if (!chosen.isDir()) {
            out.Error(FillPlaceholders(Translate(QStringLiteral("The folder does not exist: %s")), {folder}));
            return session.Finish(heUsage, QStringLiteral("usage"));
        }
        // Kept as the window's folder button keeps it, for the product's whole family.
        session.Config().WriteString(SettingKeys::DownloadFoldersSection, ProductFolderKeyOf(item), chosen.absoluteFilePath());
        LogDiagnostics(QStringLiteral("headless update: download folder of ") + ProductFolderKeyOf(item) + QStringLiteral(" chosen"));
    }
    // Decided before the first check and given to the view, so the check and the download both see
    // the same mode.
    const bool fullZip = FullZipWanted(session);
    view.SetBundleWanted(fullZip);

    // CheckProduct returns false both when nothing needs an update and when the check could not
    // finish. The interrupted and failed tests separate those cases, so they must come before the
    // up-to-date message.
    if (!session.CheckProduct()) {
        if (session.Interrupted())
            return session.Finish(heInterrupted, QStringLiteral("interrupted"));
        if (view.CheckFailed())
            return session.Finish(heFailure, QStringLiteral("failed"));
        out.Line(FillPlaceholders(Translate(QStringLiteral("%s is up to date.")), {ProductDisplayText(item)}));
        // The up-to-date result still carries empty installed, failed and remaining arrays, so
        // scripts find the same keys as after a download.
        return session.Finish(heDone, QStringLiteral("up-to-date"),
                              {{QStringLiteral("installed"), QJsonArray()}, {QStringLiteral("failed"), QJsonArray()},
                               {QStringLiteral("remaining"), QJsonArray()}});
    }

    TProductDownloads downloads(state, view, session.Batch());
    // Bot and script products use different download routines, both given the state's language.
    const bool downloaded = session.ProductTag() == ptBot ? downloads.DownloadBotProduct(state.LangId, item)
                                                          : downloads.DownloadScriptProduct(state.LangId, item);
    view.EndLive();
    // In full ZIP mode, installed files come from the rows' ZIP states; otherwise they come from
    // the view's list of done files.
    QJsonObject fields{{QStringLiteral("fullZip"), fullZip},
                       {QStringLiteral("installed"), fullZip ? InstalledByFullZip(state.Files) : FileList(view.DoneFiles(), false)},
                       {QStringLiteral("failed"), FileList(view.FailedFiles(), true)}};
    // An interrupt is reported before a server rejection, and both before a plain failure; each
    // result carries the installed and failed lists gathered so far.
    if (session.Interrupted())
        return session.Finish(heInterrupted, QStringLiteral("interrupted"), fields);
    if (view.ServerRejected())
        return session.Finish(heServerRejected, QStringLiteral("rejected"), fields);
    if (!downloaded)
        return session.Finish(heFailure, QStringLiteral("failed"), fields);

    // The follow-up check rebuilds the list from the manifest and the disk, as after the window's
    // download.
    const bool stillOutdated = session.CheckProduct();
    if (session.Interrupted())
        return session.Finish(heInterrupted, QStringLiteral("interrupted"), fields);
    if (view.CheckFailed())
        return session.Finish(heFailure, QStringLiteral("failed"), fields);
    QJsonArray remaining;
    QStringList remainingNames;
    // The rows still ticked after the follow-up check are reported as the files left to update.
    for (int row = 0; row < state.Files.Count(); ++row) {
        if (state.Files.Ticked(row)) {
            remaining.append(state.Files.Name(row));
            remainingNames << state.Files.Name(row);
        }
    }
    fields.insert(QStringLiteral("remaining"), remaining);
    // A second check that still finds outdated files means the download did not bring everything
    // current; the remaining names are listed, joined by commas.
    if (stillOutdated) {
        out.Error(FillPlaceholders(Translate(QStringLiteral("These files still need an update: %s")), {remainingNames.join(QStringLiteral(", "))}));
        return session.Finish(heFailure, QStringLiteral("failed"), fields);
    }
    out.Line(FillPlaceholders(Translate(QStringLiteral("%s is up to date.")), {ProductDisplayText(item)}));
    return session.Finish(heDone, QStringLiteral("done"), fields);
}
