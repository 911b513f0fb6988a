/*
 * Checks one product's local files against a manifest fetched from the scripts or the bot server
 * group. Each check resets the view and the file rows and then parses the manifest. It turns each
 * file entry into a local path; entries whose path is refused are recorded as unsafe and reported
 * with the final status. It hashes the accepted paths in one RunLocalScan and appends a row for
 * each outdated file, ticked unless its name is in the ignore list. A scope guard re-enables the
 * controls on every exit, and the outcome is recorded per product.
 */
#include "CheckWorkflow.h"

#include "LocalFileScan.h"
#include "SiteShortcuts.h"
#include "TrackedProducts.h"
#include "downloads/ProductFilePaths.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"
#include "servers/Manifests.h"
#include "servers/ServerTable.h"
#include "shell/LocalSettingsUnit.h"
#include "shell/UiLanguages.h"
#include "shell/WorkflowState.h"
#include "shell/WorkflowView.h"

#include <QFileInfo>
#include <QScopeGuard>

namespace {

constexpr uint64_t CheckPumpIntervalMs = 50;
constexpr int CheckStatusEvery = 8;

QString Attribute(const pugi::xml_node& node, const char* name)
{
    return QString::fromUtf8(node.attribute(name).value());
}

// Text and comment nodes are dropped, so the counts and indexes below refer to elements only.
QList<pugi::xml_node> ElementChildren(const pugi::xml_node& parent)
{
    QList<pugi::xml_node> children;
    for (const pugi::xml_node child : parent.children()) {
        if (child.type() == pugi::node_element)
            children.append(child);
    }
    return children;
}

QStringList IgnoredFiles(const TWorkflowState& state, const QString& language, const QString& productName)
{
    QStringList ignored;
    // Without a config the ignore list stays empty and every outdated file is ticked.
    if (state.Config)
        state.Config->FilesToIgnore(language, productName, ignored);
    return ignored;
}

QString FileNameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

QString CheckedStatus(bool updateAvailable)
{
    return Translate(updateAvailable ? QStringLiteral("Status: update is available") : QStringLiteral("Status: update is not required"));
}

}  // namespace

// An entry whose hash is "0" counts as not outdated. A refused path is recorded as unsafe and also
// answers false. value(0) gives false if the scan returns no result.
bool BotExecutableOutdated(TWorkflowState& state, const QString& language)
{
    const QString text = state.Manifests.FetchManifest(Servers().GroupHost(sgScripts), QString::fromLatin1(ManifestPaths::BotExecutable));
    if (text.isEmpty())
        return false;
    pugi::xml_document document;
    ParseManifest(EscapeNewsTabs(text), document);
    const std::optional<TManifestFile> executable = FindBotExecutable(document, language);
    if (!executable || executable->Hash == QLatin1String("0"))
        return false;
    QString path;
    try {
        path = ProductFilePath(state.ProductDownloadFolder(QString::fromLatin1(BotProductName)), executable->Save);
    } catch (const Exception&) {
        TUnsafeEntries().Skip(QString::fromLatin1(BotProductName), executable->Save);
        return false;
    }
    // A missing executable needs an update just as one whose checksum differs.
    return RunLocalScan({path}, {executable->Hash}).value(0);
}

void TCheckWorkflow::BeginCheck()
{
    FView.ResetProgress();
    FView.SetControlsEnabled(false);
    FView.SetProductUpdateDate(QString());
    FState.Files.Clear();
    FState.BundleBytes = 0;
    FState.BundleFileCount = 0;
    FView.UpdateBundleSummary();
    FView.SetProgress(pbProgress, {});
    FView.SetStatusText(Translate(QStringLiteral("Status: checking files")));
}

void TCheckWorkflow::ShowCheckError()
{
    FView.ShowErrorStatus(Translate(QStringLiteral("Status: error while checking for updates")), QString());
}

bool TCheckWorkflow::CheckScriptProduct(const QString& language, const QString& productName)
{
    BeginCheck();
    bool result = false;
    // The guard runs on every return and on exceptions. It reads result by reference, so the
    // download button follows the final value. Rows are sorted for every product except the bot
    // one, whose name is compared case-insensitively.
    const auto finish = qScopeGuard([&] {
        if (productName.compare(QLatin1String(BotProductName), Qt::CaseInsensitive) != 0)
            FState.Files.SortFileRows();
        FView.SetControlsEnabled(true);
        FView.SetDownloadEnabled(result);
        FView.UpdateBundleSummary();
    });

    const QString text = FState.Manifests.FetchManifest(Servers().GroupHost(sgScripts), QString::fromLatin1(ManifestPaths::Scripts));
    if (text.isEmpty()) {
        ShowCheckError();
        return false;
    }
    pugi::xml_document document;
    ParseManifest(text, document);
    const pugi::xml_node products = document.document_element().child("Products");
    if (!products) {
        // The guard still re-enables the controls after this early return.
        ShowCheckError();  // a manifest without products is as unreadable as a missing one
        return false;
    }
    const QStringList ignored = IgnoredFiles(FState, language, productName);
    const QString folder = FState.ProductDownloadFolder(productName);
    const QString progressText = Translate(QStringLiteral("Checking local files: %d / %d"));
    TUnsafeEntries unsafe;

    // Only products matching both language and name contribute; if several match, each one resets
    // the bar and appends its own rows.
    for (const pugi::xml_node& product : ElementChildren(products)) {
        if (Attribute(product, "language") != language || Attribute(product, "name") != productName)
            continue;
        const QList<pugi::xml_node> entries = ElementChildren(product);
        const int count = static_cast<int>(entries.size());
        FView.SetProgress(pbProgress, {0, count - 1, 0, false});
        FView.ProcessEvents();
        if (product.attribute("updatedLithuania")) {
            QString updated = Attribute(product, "updatedLithuania");
            // A value containing " (LT)" loses those five characters before it is shown.
            if (const qsizetype marker = updated.indexOf(QLatin1String(" (LT)")); marker >= 0)
                updated.remove(marker, 5);
            FView.SetProductUpdateDate(updated);
        }
        if (product.attribute("zipSize")) {
            bool ok = false;
            const qlonglong zipSize = Attribute(product, "zipSize").toLongLong(&ok);
            // An unreadable zipSize gives 0 bytes, but the file count is still that of every
            // entry, refused ones included.
            FState.BundleBytes = ok ? zipSize : 0;
            FState.BundleFileCount = count;
        }
        FView.UpdateBundleSummary();
        // Each '|' in the news text becomes a CRLF line break.
        FView.ShowProductNews(Attribute(product, "info").replace(u'|', QStringLiteral("\r\n")));

        QStringList paths;
        QStringList hashes;
        // scanIndex maps each entry to its position in paths, or -1 when its path was refused,
        // which keeps paths and hashes aligned and keeps refused entries out of the rows.
        QList<int> scanIndex(count, -1);
        for (int i = 0; i < count; ++i) {
            const QString save = Attribute(entries[i], "save");
            try {
                paths << ProductFilePath(folder, save);
            } catch (const Exception&) {
                unsafe.Skip(productName, save);
                continue;
            }
            hashes << Attribute(entries[i], "hash");
            scanIndex[i] = static_cast<int>(paths.size()) - 1;
        }
        const QList<bool> outdated = RunLocalScan(paths, hashes);

        QList<TFileRow> rows;
        uint64_t lastPump = TickMs();
        for (int i = 0; i < count; ++i) {
            if (const int at = scanIndex[i]; at >= 0 && outdated.value(at)) {
                const QString name = FileNameOf(paths[at]);
                // The ignore list is matched against the file name alone, not its folder, ignoring
                // case.
                const bool ticked = !ignored.contains(name, Qt::CaseInsensitive);
                rows.append({name, Attribute(entries[i], "size"), ticked, 3, 0});
                // The product counts as needing an update only through a ticked row; outdated but
                // ignored files are listed without setting result.
                result = result || ticked;
            }
            // The bar shows its position only when events are handled, so it is set with the count
            // on the status line and before each pause for events rather than for every file.
            const uint64_t now = TickMs();
            // With 20 entries the count is written at i = 0, 8, 16 and 19, and the bar also moves
            // whenever 50 ms have passed since events were last handled.
            const bool pump = now - lastPump >= CheckPumpIntervalMs;
            if (i % CheckStatusEvery == 0 || i == count - 1 || pump) {
                FView.SetProgress(pbProgress, {0, count - 1, i, false});
                if (i % CheckStatusEvery == 0 || i == count - 1)
                    FView.SetStatusText(QString(progressText)
                                            .replace(progressText.indexOf(QLatin1String("%d")), 2, QString::number(i + 1))
                                            .replace(QLatin1String("%d"), QString::number(count)));
            }
            if (pump) {
                FView.ProcessEvents();
                lastPump = now;
            }
        }
        FState.Files.AppendRows(rows);
    }

    // Recorded once, after every matching product has been checked.
    TTrackedProducts(FState, FView).RecordProductState(result);
    FView.SetStatusText(CheckedStatus(result));
    if (!unsafe.IsEmpty())
        FView.ShowErrorStatus(unsafe.StatusWith(CheckedStatus(result)), QString());
    return result;
}

bool TCheckWorkflow::CheckBotProduct(const QString& language, const QString& productName)
{
    // Shortcuts are repaired before the check. The success flag is cleared first so that any early
    // return or exception leaves it false.
    RepairSiteShortcuts(FState.ProductDownloadFolder(QString::fromLatin1(BotProductName)), FState.UpdaterFolder, FState.Deployment);
    FState.BotCheckSucceeded = false;
    BeginCheck();
    bool result = false;
    const auto finish = qScopeGuard([&] {
        FView.SetControlsEnabled(true);
        FView.SetDownloadEnabled(result);
        FView.UpdateBundleSummary();
    });

    const QString text = FState.Manifests.FetchManifest(Servers().GroupHost(sgBot), QString::fromLatin1(ManifestPaths::Bot));
    if (text.isEmpty()) {
        ShowCheckError();
        return false;
    }
    const QStringList ignored = IgnoredFiles(FState, language, productName);
    pugi::xml_document document;
    ParseManifest(EscapeNewsTabs(text), document);
    const pugi::xml_node project = FindBotProject(document);
    if (!project) {
        ShowCheckError();  // a bot manifest without the bot project cannot answer the check
        return false;
    }
    // The update date is shown only when the availability check yields one.
    if (const std::optional<QString> date = FState.Manifests.CheckAvailability(project))
        FView.SetProductUpdateDate(*date);
    const QList<pugi::xml_node> children = ElementChildren(project);
    const int count = static_cast<int>(children.size());
    FView.SetProgress(pbProgress, {0, count - 1, 0, false});
    FView.ProcessEvents();

    // Every ordinary file is hashed first, on the scan's own thread, so that a large bot file never
    // stops the window; the rows then follow in manifest order as before.
    enum TFileKind { fkUnsafe, fkUpdater, fkExecutable, fkScanned };
    struct TBotFile {
        TFileKind Kind = fkUnsafe;
        QString Path;
        int ScanIndex = -1;
    };
    const QString folder = FState.ProductDownloadFolder(productName);
    TUnsafeEntries unsafe;
    // files is indexed like children. Elements that are not files, or whose path was refused, keep
    // the unsafe kind and no scan index.
    QList<TBotFile> files(count);
    QStringList paths;
    QStringList hashes;
    for (int i = 0; i < count; ++i) {
        if (!IsFileElement(children[i]))
            continue;
        const QString saveName = Attribute(children[i], "SaveName");
        TBotFile& file = files[i];
        try {
            file.Path = ProductFilePath(folder, BotSaveRelative(saveName));
        } catch (const Exception&) {
            unsafe.Skip(productName, saveName);
            continue;
        }
        const QString lower = file.Path.toLower();
        // The endings are compared on the lower-cased path, so case does not matter. Files ending
        // in updater.exe never become rows here.
        if (lower.endsWith(QLatin1String("updater.exe"))) {
            file.Kind = fkUpdater;
        } else if (lower.endsWith(QLatin1String("kestrovan.exe"))) {
            // This file is judged through BotExecutableOutdated, which fetches its own manifest,
            // instead of by the scan.
            file.Kind = fkExecutable;
        } else {
            file.Kind = fkScanned;
            file.ScanIndex = static_cast<int>(paths.size());
            paths << file.Path;
            hashes << Attribute(children[i], "Hash");
        }
    }
    const QList<bool> scanned = RunLocalScan(paths, hashes);

    for (int i = 0; i < count; ++i) {
        const pugi::xml_node& child = children[i];
        // News elements are handled before the file test and produce no row.
        if (std::strcmp(child.name(), "PNews") == 0) {
            FView.ShowProductNews(NormalizeNewsText(Attribute(child, "Value")));
            continue;
        }
        if (!IsFileElement(child))
            continue;
        const TBotFile& file = files[i];
        bool outdated = false;
        if (file.Kind == fkExecutable)
            outdated = BotExecutableOutdated(FState, language);
        else if (file.Kind == fkScanned)
            outdated = scanned.value(file.ScanIndex);
        if (outdated) {
            const QString name = FileNameOf(file.Path);
            const bool ticked = !ignored.contains(name, Qt::CaseInsensitive);
            // A file without a Size attribute gets "-1".
            const QString size = child.attribute("Size") ? Attribute(child, "Size") : QStringLiteral("-1");
            FState.Files.AppendRows({{name, size, ticked, 3, 0}});
            result = result || ticked;
        }
        FView.SetProgress(pbProgress, {0, count - 1, i, false});
        // Unlike the scripts check, events are handled after every element.
        FView.ProcessEvents();
    }

    TTrackedProducts(FState, FView).RecordProductState(result);
    FView.SetStatusText(CheckedStatus(result));
    if (!unsafe.IsEmpty())
        FView.ShowErrorStatus(unsafe.StatusWith(CheckedStatus(result)), QString());
    // Reached only when the check runs to its end.
    FState.BotCheckSucceeded = true;
    return result;
}
