/*
 * Turns a selector item's text into a folder key and a download folder. It also tells bundle
 * products apart from texts starting with Kestrovan and from the header.
 */
#include "ProductFolders.h"

#include "ProductIdentity.h"
#include "shell/LocalSettingsUnit.h"
#include "shell/SettingKeys.h"

#include <QDir>

namespace {
const QString Separator = QStringLiteral(" - ");
const QString VyrdPrefix = QStringLiteral("Vyrd (");
}  // namespace

QString ProductBaseName(const QString& itemText)
{
    QString name = itemText.trimmed();
    // Example: " Foo - v2 " trims to "Foo - v2" and is cut at index 3 to "Foo".
    if (const qsizetype at = name.indexOf(Separator); at >= 0)
        name = name.left(at);
    // Every "Vyrd (" variant, in any letter case, becomes the single name Vyrd, so they all share
    // one folder key.
    if (name.startsWith(VyrdPrefix, Qt::CaseInsensitive))
        name = QStringLiteral("Vyrd");
    return name;
}

QString ProductFolderKeyOf(const QString& itemText)
{
    return ProductBaseName(itemText).trimmed().toLower();
}

bool IsBundleProduct(const QString& itemText)
{
    const QString text = itemText.trimmed();
    return !text.isEmpty() && !text.startsWith(QLatin1String("Kestrovan"), Qt::CaseInsensitive) &&
           text.compare(QLatin1String(ProductPlaceholder), Qt::CaseInsensitive) != 0;
}

QString ProductDownloadFolder(const TLocalSettings* settings, const QString& updaterFolder, const QString& itemText)
{
    const QString stored =
        settings ? settings->ReadString(SettingKeys::DownloadFoldersSection, ProductFolderKeyOf(itemText), {}) : QString();
    if (!stored.isEmpty())
        return stored;
    // Only the fallback gets a separator appended; a stored folder is returned exactly as stored.
    return updaterFolder.endsWith(QDir::separator()) ? updaterFolder : updaterFolder + QDir::separator();
}
