#pragma once

#include <QString>

class TLocalSettings;

// Where a product's files live and how its name keys its settings.

// The header item of the product selector, a placeholder and not a product (translated when shown).
inline constexpr char ProductPlaceholder[] = "Select product / script";

// The trimmed text up to the first " - ", and "Vyrd" for every "Vyrd (" product.
QString ProductBaseName(const QString& itemText);
// The settings key of a product's folder: the lower-case trimmed base name.
QString ProductFolderKeyOf(const QString& itemText);
// A script product that can be fetched as one full ZIP archive.
bool IsBundleProduct(const QString& itemText);
// The folder that the product's relative paths are joined to: the one stored for its folder key,
// else the updater's own folder; always with a trailing separator when it is the updater's.
QString ProductDownloadFolder(const TLocalSettings* settings, const QString& updaterFolder, const QString& itemText);
