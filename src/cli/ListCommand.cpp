/*
 * Takes the workflow lock, loads the catalogue and runs the start-up product scan, then prints one
 * table row and one JSON event per product with its installed and update state. A server that
 * could not be read still gives the table but ends as a failure.
 */
#include "ListCommand.h"

#include "ExitCodes.h"
#include "HeadlessSession.h"
#include "check/TrackedProducts.h"
#include "servers/ProductCatalogue.h"
#include "shell/SettingKeys.h"
#include "shell/UiLanguages.h"
#include "shell/WorkflowLock.h"

int RunListCommand(THeadlessSession& session)
{
    // The lock is taken before any server or settings work, so the scan does not run alongside
    // another updater.
    TWorkflowLock lock(session.UpdaterFolder());
    if (const int refused = session.TakeWorkflowLock(lock); refused != heDone)
        return refused;
    session.SelectServers();
    TWorkflowState& state = session.State();
    TProductCatalogue(state, session.View()).LoadProductList(state.LangId);
    // A stop during loading skips the scan.
    if (!session.Interrupted())
        TTrackedProducts(state, session.View()).StartupProductScan();
    session.View().EndLive();
    if (session.Interrupted())
        return session.Finish(heInterrupted, QStringLiteral("interrupted"));

    const QString yes = Translate(QStringLiteral("yes"));
    const QString no = Translate(QStringLiteral("no"));
    QList<QStringList> table{{Translate(QStringLiteral("Product")), Translate(QStringLiteral("Installed")),
                              Translate(QStringLiteral("Update available"))}};
    for (int i = 0; i < state.Products.Count(); ++i) {
        const QString item = state.Products.Text(i);
        const QString key = TrackedProductKey(state, item);
        // Start-up tracks every product it finds installed, and the user's checks track theirs.
        const bool installed = session.Config().ReadBool(SettingKeys::TrackedProductsSection, key, SettingKeys::TrackedDefault);
        // A product the scan found no update for has no key and counts as no update.
        const bool update = state.ProductUpdates.value(key, false);
        table.append({ProductDisplayText(item), installed ? yes : no, update ? yes : no});
        session.Output().Event(QStringLiteral("product"), {{QStringLiteral("name"), item},
                                                          {QStringLiteral("display"), ProductDisplayText(item)},
                                                          {QStringLiteral("kind"), state.Products.Tag(i) == ptBot ? QStringLiteral("bot") : QStringLiteral("script")},
                                                          {QStringLiteral("installed"), installed},
                                                          {QStringLiteral("updateAvailable"), update},
                                                          {QStringLiteral("folder"), state.ProductDownloadFolder(item)}});
    }
    // Output writes the aligned rows only outside JSON, where the product events carry the data.
    for (const QString& line : AlignColumns(table))
        session.Output().Line(line);
    // The table may lack a failed server's products, so the command reports failure.
    const bool failed = session.View().ServerUnavailable();
    return session.Finish(failed ? heFailure : heDone, failed ? QStringLiteral("failed") : QStringLiteral("done"),
                          {{QStringLiteral("products"), state.Products.Count()}});
}
