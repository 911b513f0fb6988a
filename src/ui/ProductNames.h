#pragma once

#include "servers/ProductIdentity.h"

#include <QString>

// How product item texts become headers, folder keys and full-ZIP decisions.
inline constexpr char MainProductDisplayName[] = "Kestrovane Bot - Main files and English database";
inline constexpr char ProductPlaceholder[] = "Select product / script";

struct TProductHeader {
    QString Title;
    QString Subtitle;
};

// "Kestrovan(en)" shows as the main product's long name; other texts as they are.
QString ProductDisplayText(const QString& itemText);
// Title and subtitle: split at the first " - ", or "Vyrd" and the rest from "(" on.
TProductHeader SplitProductHeader(const QString& displayText);
// The trimmed text up to the first " - ", and "Vyrd" for every "Vyrd (" product.
QString ProductBaseName(const QString& itemText);
// The settings key of a product's folder: the lower-case trimmed base name.
QString ProductFolderKeyOf(const QString& itemText);
// A script product that can be fetched as one full ZIP archive.
bool IsBundleProduct(const QString& itemText);
