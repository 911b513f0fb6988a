#pragma once

#include "servers/ProductFolders.h"
#include "servers/ProductIdentity.h"

#include <QString>

// How product item texts become headers (folder keys and full-ZIP decisions: ProductFolders; the
// display text: ProductIdentity).

struct TProductHeader {
    QString Title;
    QString Subtitle;
};

// Title and subtitle: split at the first " - ", or "Vyrd" and the rest from "(" on.
TProductHeader SplitProductHeader(const QString& displayText);
