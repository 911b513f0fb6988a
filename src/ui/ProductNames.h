#pragma once

#include "servers/ProductFolders.h"
#include "servers/ProductIdentity.h"

#include <QString>

// How product item texts become headers (folder keys and full-ZIP decisions: ProductFolders).
inline constexpr char MainProductDisplayName[] = "Kestrovane Bot - Main files and English database";

struct TProductHeader {
    QString Title;
    QString Subtitle;
};

// "Kestrovan(en)" shows as the main product's long name; other texts as they are.
QString ProductDisplayText(const QString& itemText);
// Title and subtitle: split at the first " - ", or "Vyrd" and the rest from "(" on.
TProductHeader SplitProductHeader(const QString& displayText);
