#include "ProductBundle.h"

#include "BundleCheckPass.h"
#include "BundleExtractPass.h"
#include "BundleInstallPass.h"
#include "shell/UiLanguages.h"

void InstallBundleArchive(const QString& archive, const TBundleEntryTable& table, const QString& filesFolder,
                          const QString& destination, const TBundleCallbacks& callbacks)
{
    const QList<TBundleEntry> entries = CheckBundleArchive(archive, table, callbacks);
    ExtractBundle(archive, entries, filesFolder, callbacks);
    InstallBundle(entries, filesFolder, destination, callbacks);
    callbacks.Status(Translate(QStringLiteral("Download complete")));
    callbacks.Progress(BundleProgressMaximum);
}
