/*
 * Builds and runs the download jobs of one product. Each public method clears the batch, disables
 * the controls while it runs, and fetches the product's manifest from its server group. It then
 * walks the manifest's entries, resolves each save path below the product folder, and queues the
 * ticked rows before running the batch. Entries with unsafe paths are skipped and logged rather
 * than failing the run. A script product whose full ZIP is wanted goes to RunProductBundle
 * instead, and the bot executable is queued from its own manifest on the scripts server.
 */
#include "ProductDownloads.h"

#include "ProductBundle.h"
#include "DownloadBatch.h"
#include "ProductFilePaths.h"
#include "platform/Exceptions.h"
#include "servers/Manifests.h"
#include "servers/ProductFolders.h"
#include "servers/ServerTable.h"
#include "shell/UiLanguages.h"
#include "shell/WorkflowState.h"
#include "shell/WorkflowView.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

namespace {

QString Attribute(const pugi::xml_node& node, const char* name)
{
    return QString::fromUtf8(node.attribute(name).value());
}

// A text that is not a base-10 integer becomes -1, so the job is queued with an unknown size:
// "12345" gives 12345, while "" or "12k" gives -1.
int64_t SizeOrUnknown(const QString& text)
{
    bool ok = false;
    const qlonglong size = text.toLongLong(&ok, 10);
    return ok ? size : -1;
}

// The controls are disabled while the jobs are gathered and run, and enabled again afterwards.
auto DisableControlsWhileRunning(TWorkflowView& view)
{
    view.SetControlsEnabled(false);
    // The caller keeps the returned guard in a local, so the controls come back on every return
    // from the caller.
    return qScopeGuard([&view] { view.SetControlsEnabled(true); });
}

}  // namespace

QString TProductDownloads::FetchOrShowError(int group, const char* path)
{
    FView.SetStatusText(Translate(QStringLiteral("Status: downloading files..")));
    FView.SetProgress(pbProgress, {0, FState.Files.Count() - 1, 0, false});
    FView.ProcessEvents();
    const QString text = FState.Manifests.FetchManifest(Servers().GroupHost(group), QString::fromLatin1(path));
    // An empty text counts as failure. The status is set here, so callers only return.
    if (text.isEmpty())
        FView.ShowErrorStatus(Translate(QStringLiteral("Status: error while checking for updates")), QString());
    return text;
}

void TProductDownloads::QueueFile(const QString& host, const QString& path, const QString& checksum, const QString& sizeText,
                                  const QString& destination, const QString& sha256)
{
    // The destination's folder is created first, since a save path may name subfolders.
    QDir().mkpath(QFileInfo(destination).absolutePath());
    FBatch.AddDownloadJob(host, path, checksum, SizeOrUnknown(sizeText), destination, FState.TrustedSha256(sha256));
}

bool TProductDownloads::DownloadScriptProduct(const QString& language, const QString& productName)
{
    // Jobs of an earlier run are dropped first, so an early return leaves an empty batch.
    FBatch.ClearJobs();
    const auto enableAgain = DisableControlsWhileRunning(FView);
    const QString text = FetchOrShowError(sgScripts, ManifestPaths::Scripts);
    if (text.isEmpty())
        return false;
    pugi::xml_document document;
    ParseManifest(text, document);
    const pugi::xml_node products = document.document_element().child("Products");
    if (!products) {
        FView.ShowErrorStatus(Translate(QStringLiteral("Status: error while checking for updates")), QString());
        return false;
    }
    const QString host = Servers().GroupHost(sgScripts);
    const QString folder = FState.ProductDownloadFolder(productName);
    TUnsafeEntries unsafe;
    for (const pugi::xml_node product : products.children()) {
        if (product.type() != pugi::node_element || Attribute(product, "language") != language ||
            Attribute(product, "name") != productName)
            continue;
        // The full ZIP takes over at the first matching product. Jobs already queued from an
        // earlier listing of it are never run.
        if (FView.BundleWanted() && IsBundleProduct(productName))
            return RunProductBundle(FState, FView, product, productName);
        // A product listed twice contributes both entry lists.
        for (const pugi::xml_node entry : product.children()) {
            if (entry.type() != pugi::node_element)
                continue;
            QString destination;
            try {
                destination = ProductFilePath(folder, Attribute(entry, "save"));
            } catch (const Exception&) {
                unsafe.Skip(productName, Attribute(entry, "save"));
                continue;
            }
            // Rows are found by bare file name, so entries with the same name in different folders
            // share one row.
            const int row = FState.Files.IndexOf(QFileInfo(destination).fileName());
            if (FState.Files.Ticked(row))
                QueueFile(host, Attribute(entry, "url"), Attribute(entry, "hash"), Attribute(entry, "size"), destination,
                          Attribute(entry, "sha256"));
        }
    }
    return FBatch.RunDownloadBatch(productName);
}

bool TProductDownloads::DownloadBotProduct(const QString& language, const QString& productName)
{
    FBatch.ClearJobs();
    const auto enableAgain = DisableControlsWhileRunning(FView);
    const QString text = FetchOrShowError(sgBot, ManifestPaths::Bot);
    if (text.isEmpty())
        return false;
    pugi::xml_document document;
    ParseManifest(text, document);
    const pugi::xml_node project = FindBotProject(document);
    if (!project)
        return false;
    const QString host = Servers().GroupHost(sgBot);
    const QString folder = FState.ProductDownloadFolder(productName);
    TUnsafeEntries unsafe;
    for (const pugi::xml_node entry : project.children()) {
        if (!IsFileElement(entry))
            continue;
        QString destination;
        try {
            // BotSaveRelative removes the "{AppDir}" placeholder before the safety check sees the
            // path.
            destination = ProductFilePath(folder, BotSaveRelative(Attribute(entry, "SaveName")));
        } catch (const Exception&) {
            unsafe.Skip(productName, Attribute(entry, "SaveName"));
            continue;
        }
        const QString name = QFileInfo(destination).fileName();
        if (!FState.Files.Ticked(FState.Files.IndexOf(name)))
            continue;
        // The executable is not taken from this manifest's UrlName; it comes from its own
        // per-language manifest.
        if (name == QLatin1String("Kestrovan.exe"))
            QueueBotExecutable(language);
        else
            QueueFile(host, QString::fromLatin1(ManifestPaths::BotBase) + u'/' + Attribute(entry, "UrlName"), Attribute(entry, "Hash"),
                      Attribute(entry, "Size"), destination, Attribute(entry, "sha256"));
    }
    return FBatch.RunDownloadBatch(productName);
}

void TProductDownloads::QueueBotExecutable(const QString& language)
{
    const QString text =
        FState.Manifests.FetchManifest(Servers().GroupHost(sgScripts), QString::fromLatin1(ManifestPaths::BotExecutable));
    // With no manifest text, or no executable for the language, the executable is quietly left out
    // and the rest of the batch still runs.
    if (text.isEmpty())
        return;
    pugi::xml_document document;
    ParseManifest(EscapeNewsTabs(text), document);
    const std::optional<TManifestFile> executable = FindBotExecutable(document, language);
    if (!executable)
        return;
    QString destination;
    try {
        // The path is taken below the bot product's folder, whatever product name the caller used.
        destination = ProductFilePath(FState.ProductDownloadFolder(QString::fromLatin1(BotProductName)), executable->Save);
    } catch (const Exception&) {
        TUnsafeEntries().Skip(QString::fromLatin1(BotProductName), executable->Save);
        return;
    }
    QueueFile(Servers().GroupHost(sgScripts), executable->Url, executable->Hash, executable->SizeText, destination,
              executable->Sha256);
}
