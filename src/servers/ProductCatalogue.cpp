/*
 * Fills the shared product list from two manifests. The bot manifest adds the bot product when one
 * of its projects has a PName and the bot key. The scripts manifest adds its products of the
 * requested language, in manifest order. Each manifest is fetched and parsed in its own try block,
 * so one server failing still leaves the other's products in the list and adds a sentence to a
 * combined status error. RefreshProductList wraps the load so the selected placeholder header ends
 * up at row 0, also when the load throws past those blocks.
 */
#include "ProductCatalogue.h"

#include "Manifests.h"
#include "ProductFolders.h"
#include "ServerTable.h"
#include "platform/Exceptions.h"
#include "shell/UiLanguages.h"
#include "shell/WorkflowState.h"
#include "shell/WorkflowView.h"

namespace {

// The bot product when the bot manifest lists it; raises when the manifest cannot be read.
bool BotManifestListsBot(TManifestFetcher& manifests)
{
    pugi::xml_document document;
    ParseManifest(manifests.FetchManifest(Servers().GroupHost(sgBot), QString::fromLatin1(ManifestPaths::Bot)), document);
    for (const pugi::xml_node& project : BotProjects(document)) {
        // A project without a PName child is skipped even when its key would match.
        if (project.child("PName") && ProjectKey(project) == QLatin1String(BotProductName))
            return true;
    }
    return false;
}

}  // namespace

void TProductCatalogue::LoadProductList(const QString& language)
{
    // Emptying the lists and bundle totals, then updating the summary and pumping events, shows
    // the cleared state before the network fetches block.
    FState.Products.Clear();
    FState.Files.Clear();
    FState.BundleBytes = 0;
    FState.BundleFileCount = 0;
    FView.UpdateBundleSummary();
    FView.SetStatusText(Translate(QStringLiteral("Status: updating list of products")));
    FView.ProcessEvents();

    QString error;
    try {
        if (BotManifestListsBot(FState.Manifests))
            FState.Products.Add(QString::fromLatin1(BotProductName), ptBot);
    } catch (const std::exception&) {
        error = Translate(QStringLiteral("Bot server unavailable. "));
    }
    try {
        pugi::xml_document document;
        ParseManifest(FState.Manifests.FetchManifest(Servers().GroupHost(sgScripts), QString::fromLatin1(ManifestPaths::Scripts)),
                      document);
        for (const TScriptProduct& product : ReadScriptsManifest(document).Products) {
            if (product.Language == language)
                FState.Products.Add(product.Name, ptScript);
        }
    } catch (const std::exception&) {
        // The error text gathers one sentence per failed server; trimmed() later drops the
        // trailing space of the last one.
        error += Translate(QStringLiteral("Scripts server unavailable. "));
    }

    if (!error.isEmpty())
        FView.ShowErrorStatus(error.trimmed(), QString());
    else
        FView.SetStatusText(Translate(QStringLiteral("Status: select product / script")));
}

void TProductCatalogue::InsertHeader()
{
    FState.Products.Insert(0, Translate(QString::fromLatin1(ProductPlaceholder)), ptPlaceholder);
    FState.Products.Select(0);
}

void TProductCatalogue::RefreshProductList()
{
    try {
        LoadProductList(FState.LangId);
    } catch (...) {
        InsertHeader();
        throw;
    }
    InsertHeader();
}
