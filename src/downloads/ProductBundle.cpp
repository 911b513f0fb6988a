/*
 * Runs the full ZIP download of a script product. RunProductBundle wraps the headless
 * DownloadProductBundle with the front end's start and end, and turns a stop or any failure into a
 * status and false. DownloadProductBundle checks the manifest, sizes and free space, sets up a
 * work folder, downloads the archive and hands it to InstallBundleArchive, which runs the check,
 * extract and install passes in that order. The passes reach the front end only through the
 * callbacks that ViewCallbacks wires to the file rows and the view.
 */
#include "ProductBundle.h"

#include "BundleCheckPass.h"
#include "BundleDownload.h"
#include "BundleExtractPass.h"
#include "BundleInstallPass.h"
#include "BundleManifest.h"
#include "BundleWorkFolder.h"
#include "DiskSpace.h"
#include "DownloadStopped.h"
#include "check/TrackedProducts.h"
#include "platform/Exceptions.h"
#include "platform/PrivateCacheFolder.h"
#include "servers/ServerTable.h"
#include "shell/UiLanguages.h"
#include "shell/WorkflowState.h"
#include "shell/WorkflowView.h"

#include <QScopeGuard>

namespace {

// The front end's side of a run: the file rows take the states (a row is named after the file,
// without its folders), the rest goes to the view.
TBundleCallbacks ViewCallbacks(TFileRowsModel& files, TWorkflowView& view)
{
    TBundleCallbacks callbacks;
    callbacks.State = [&files](const QString& path, TZipState state) {
        // An empty path names no file, so it is passed on as a tick of the rows rather than as a
        // state.
        if (path.isEmpty())
            files.ZipTick();
        else
            files.SetZipState(path.section(u'/', -1), state);
    };
    callbacks.StopRequested = [&view] { return view.StopRequested(); };
    callbacks.Status = [&view](const QString& text) { view.SetStatusText(text); };
    callbacks.Progress = [&view](int position) { view.SetProgress(pbTotal, {0, BundleProgressMaximum, position, false}); };
    callbacks.ProcessMessages = [&view] { view.ProcessEvents(); };
    callbacks.Pause = [&view](int milliseconds) { view.Pause(milliseconds); };
    return callbacks;
}

}  // namespace

bool RunProductBundle(TWorkflowState& state, TWorkflowView& view, const pugi::xml_node& product, const QString& productName)
{
    TFileRowsModel& files = state.Files;
    files.StartZipStates();
    view.DownloadStarted();
    // Starts as failed. Only the end of the try block sets success and only the stop handler sets
    // stopped, so the guard reports whichever holds when the function leaves.
    TDownloadEnd end = deFailed;
    // Whatever happens, also when the success steps raise: the bars after a stop, the button and
    // the busy state, the automatic checks, the rows without their blinking glyph.
    const auto finish = qScopeGuard([&] {
        if (end == deStopped)
            view.ResetProgress();
        view.DownloadEnded(end, false);
        files.RepaintZipStates();
    });
    try {
        DownloadProductBundle(product, Servers().GroupHost(sgScripts), state.ProductDownloadFolder(productName),
                              state.SignaturesRequired(), ViewCallbacks(files, view));
    } catch (const EDownloadStopped&) {
        end = deStopped;
        view.SetStatusText(Translate(QStringLiteral("Download stopped")));
        return false;
    } catch (...) {
        const QString message = FailureMessage();
        // The active row is the one the passes last named. A failure before any pass has none, so
        // no row is marked.
        if (!files.ZipActiveFile().isEmpty())
            files.SetZipState(files.ZipActiveFile(), zsFailed);
        view.ShowErrorStatus(Translate(QStringLiteral("Full ZIP download failed")), QString());
        view.ShowMessage(vmError, message);
        return false;
    }
    // Set before the success steps, so the guard still reports success if recording the product
    // state below raises.
    end = deSucceeded;
    state.BundleBytes = 0;
    TTrackedProducts(state, view).RecordProductState(false);
    view.UpdateBundleSummary();
    view.DownloadComplete(productName);
    return true;
}

void DownloadProductBundle(const pugi::xml_node& product, const QString& host, const QString& destination,
                           bool signedManifest, const TBundleCallbacks& callbacks)
{
    const TBundleManifest manifest = ReadBundleManifest(product);
    if (!manifest.HasZipUrl)
        throw Exception(Translate(QStringLiteral("Full ZIP is not available yet. Uncheck Full ZIP to download individual files.")));
    const TBundleSizes sizes = ReadBundleSizes(manifest);
    const QString workParent = PrivateCacheFolder();
    // Space is checked before the work folder exists, so a full disk fails before anything is
    // written.
    CheckDiskSpace(workParent, destination, sizes.FilesSize, sizes.ArchiveSize);
    const TBundleWorkFolder work(workParent);
    const TBundleEntryTable table(manifest.Files);
    // Leftover parts from a run cut short are cleared by the entry table's paths before the new
    // archive arrives.
    RemoveStaleBundleParts(table.Paths(), destination);
    DownloadBundleArchive({host, manifest.ZipUrl, work.ArchivePath(), sizes.ArchiveSize, manifest.ZipHash,
                           signedManifest ? manifest.ZipSha256 : QString()},
                          callbacks);
    InstallBundleArchive(work.ArchivePath(), table, work.FilesFolder(), destination, callbacks);
}

void InstallBundleArchive(const QString& archive, const TBundleEntryTable& table, const QString& filesFolder,
                          const QString& destination, const TBundleCallbacks& callbacks)
{
    // The check pass runs first and yields the entries that the extract and install passes use.
    const QList<TBundleEntry> entries = CheckBundleArchive(archive, table, callbacks);
    ExtractBundle(archive, entries, filesFolder, callbacks);
    InstallBundle(entries, filesFolder, destination, callbacks);
    callbacks.Status(Translate(QStringLiteral("Download complete")));
    callbacks.Progress(BundleProgressMaximum);
}
