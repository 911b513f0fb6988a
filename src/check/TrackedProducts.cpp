/*
 * Keeps the per-product update marks and the persisted set of tracked products. RecordProductState
 * stores the answer of a check of the selected product. StartupProductScan first repairs the site
 * shortcuts, then runs the scripts manifest pass and the bot manifest pass, and finally asks the
 * view once to redraw its marks. Each pass hands every matching product to QuickProductStatus,
 * which judges installed and outdated from the files on disk and writes the result into
 * FState.ProductUpdates and the settings. Each pass catches and logs its own exceptions, so one
 * bad product or manifest does not stop the rest.
 */
#include "TrackedProducts.h"

#include "CheckWorkflow.h"
#include "LocalFileScan.h"
#include "SiteShortcuts.h"
#include "downloads/ProductFilePaths.h"
#include "platform/Exceptions.h"
#include "platform/ReadOnlyFile.h"
#include "servers/Manifests.h"
#include "servers/ServerTable.h"
#include "shell/Diagnostics.h"
#include "shell/LocalSettingsUnit.h"
#include "shell/SettingKeys.h"
#include "shell/WorkflowState.h"
#include "shell/WorkflowView.h"

#include <QFileInfo>

namespace {

QString Attribute(const pugi::xml_node& node, const char* name)
{
    // A missing attribute gives an empty text.
    return QString::fromUtf8(node.attribute(name).value());
}

}  // namespace

QString TrackedProductKey(const TWorkflowState& state, const QString& itemText)
{
    // Because the language and folder are part of the key, the same product name under another
    // language or download folder gets its own mark and tracked flag.
    return state.LangId + u'|' + state.ProductDownloadFolder(itemText) + u'|' + itemText;
}

void TTrackedProducts::RecordProductState(bool updateAvailable)
{
    // Nothing is recorded when no product is selected, and the view is not refreshed either.
    if (!FState.Products.ProductSelected())
        return;
    const QString key = TrackedProductKey(FState, FState.Products.SelectedText());
    FState.ProductUpdates.insert(key, updateAvailable);
    // The setting is written only when it is not already true. Without a Config, tracking is
    // skipped but the mark is still stored.
    if (FState.Config && !FState.Config->ReadBool(SettingKeys::TrackedProductsSection, key, SettingKeys::TrackedDefault))
        FState.Config->WriteBool(SettingKeys::TrackedProductsSection, key, true);
    FView.ProductMarksChanged();
}

void TTrackedProducts::StartupProductScan()
{
    // Shortcuts are repaired in the bot's download folder and in the updater's folder before
    // either manifest is fetched.
    RepairSiteShortcuts(FState.ProductDownloadFolder(QString::fromLatin1(BotProductName)), FState.UpdaterFolder, FState.Deployment);
    ScriptsPass();
    BotPass();
    FView.ProductMarksChanged();
}

void TTrackedProducts::ScriptsPass()
{
    try {
        const QString text =
            FState.Manifests.FetchManifest(Servers().GroupHost(sgScripts), QString::fromLatin1(ManifestPaths::Scripts));
        // An empty manifest ends the pass with no marks. An exception from the fetch or the parse
        // is caught below and logged, and it ends the whole pass.
        if (text.isEmpty())
            return;
        pugi::xml_document document;
        ParseManifest(text, document);
        const pugi::xml_node products = document.document_element().child("Products");
        for (const pugi::xml_node product : products.children()) {
            // Only element children carrying both language and name are considered. A product is
            // tested only when it is in the window's language and present in the product list.
            if (product.type() != pugi::node_element || !product.attribute("language") || !product.attribute("name"))
                continue;
            const QString name = Attribute(product, "name");
            if (Attribute(product, "language") != FState.LangId || FState.Products.IndexOf(name) < 0)
                continue;
            try {
                // An exception from one product is logged, and the loop goes on with the next
                // product.
                QuickProductStatus(product, name, tkScript);
            } catch (const std::exception&) {
                LogDiagnostics(QStringLiteral("Product startup check failed: ") + name + QStringLiteral(": ") + FailureMessage());
            }
        }
    } catch (const std::exception&) {
        LogDiagnostics(QStringLiteral("Startup update scan failed: ") + FailureMessage());
    }
}

void TTrackedProducts::BotPass()
{
    const QString bot = QString::fromLatin1(BotProductName);
    try {
        const QString text = FState.Manifests.FetchManifest(Servers().GroupHost(sgBot), QString::fromLatin1(ManifestPaths::Bot));
        if (text.isEmpty())
            return;
        pugi::xml_document document;
        ParseManifest(text, document);
        for (const pugi::xml_node project : document.document_element().children()) {
            // Only projects with a PName child whose ProjectKey equals the bot's name are tested,
            // and only while the bot is in the product list. When several projects match, each is
            // tested and the last one's result overwrites the mark.
            if (project.type() != pugi::node_element || !project.child("PName") || ProjectKey(project) != bot ||
                FState.Products.IndexOf(bot) < 0)
                continue;
            try {
                QuickProductStatus(project, bot, tkBot);
            } catch (const std::exception&) {
                LogDiagnostics(QStringLiteral("Product startup check failed: ") + bot + QStringLiteral(": ") + FailureMessage());
            }
        }
    } catch (const std::exception&) {
        LogDiagnostics(QStringLiteral("Startup update scan failed: ") + FailureMessage());
    }
}

void TTrackedProducts::QuickProductStatus(const pugi::xml_node& product, const QString& name, TKind kind)
{
    // installed starts from the tracked setting, so a product once tracked stays counted as
    // installed even when its files are gone. Both installed and outdated can only turn from false
    // to true below.
    const QString key = TrackedProductKey(FState, name);
    bool installed =
        FState.Config && FState.Config->ReadBool(SettingKeys::TrackedProductsSection, key, SettingKeys::TrackedDefault);
    bool outdated = false;
    QStringList ignored;
    if (FState.Config)
        FState.Config->FilesToIgnore(FState.LangId, name, ignored);
    const QString folder = FState.ProductDownloadFolder(name);
    // Entries whose relative path ProductFilePath rejects go to unsafe.Skip and are not looked at
    // further.
    TUnsafeEntries unsafe;

    for (const pugi::xml_node entry : product.children()) {
        if (entry.type() != pugi::node_element)
            continue;
        QString relative;
        QString expected;
        // Script entries name their file in "save" and its hash in "hash". Bot entries are picked
        // by IsFileElement and use "SaveName", mapped through BotSaveRelative, with the hash in
        // "Hash".
        if (kind == tkScript) {
            if (!entry.attribute("save"))
                continue;
            relative = Attribute(entry, "save");
            expected = Attribute(entry, "hash");
        } else {
            if (!IsFileElement(entry))
                continue;
            relative = BotSaveRelative(Attribute(entry, "SaveName"));
            expected = Attribute(entry, "Hash");
        }
        QString path;
        try {
            path = ProductFilePath(folder, relative);
        } catch (const Exception&) {
            unsafe.Skip(name, relative);
            continue;
        }
        const QString fileName = QFileInfo(path).fileName();
        // The updater's own executable is neither counted toward installed nor tested.
        if (kind == tkBot && fileName.compare(QLatin1String("updater.exe"), Qt::CaseInsensitive) == 0)
            continue;
        const bool exists = RegularFileExists(path);
        installed = installed || exists;
        // An ignored file still counts toward installed, but it never makes the product outdated.
        if (ignored.contains(fileName, Qt::CaseInsensitive))
            continue;
        // The bot's executable is judged by BotExecutableOutdated rather than by its hash, so its
        // absence alone does not make the product outdated.
        if (kind == tkBot && fileName.compare(QLatin1String("kestrovan.exe"), Qt::CaseInsensitive) == 0) {
            outdated = outdated || BotExecutableOutdated(FState, FState.LangId);
            continue;
        }
        // A missing file makes the product outdated at once, and once it is outdated no further
        // hashes are computed. An expected hash of "0" skips the hash test, so that file only
        // needs to exist. value(0) yields false when the scan returns no result.
        if (!exists)
            outdated = true;
        else if (!outdated && expected != QLatin1String("0"))
            outdated = RunLocalScan({path}, {expected}).value(0);  // hashed off the window's thread
    }

    // The mark needs both conditions, so an outdated product that is not installed shows no
    // update.
    FState.ProductUpdates.insert(key, installed && outdated);
    // Only an installed product is tracked, and only when its setting is not already true.
    // Tracking is only added here, never removed.
    if (installed && FState.Config && !FState.Config->ReadBool(SettingKeys::TrackedProductsSection, key, false))
        FState.Config->WriteBool(SettingKeys::TrackedProductsSection, key, true);
}
