#pragma once

#include "BundleCheckPass.h"
#include "BundleProgress.h"

#include <QList>
#include <QString>

// Extracts every checked entry below the files folder on a worker thread and verifies each
// extracted file with FileHash against the manifest's checksum text ("Extracted file verification
// failed", also when its size differs). Per entry i of n: the status "Extracting and verifying:
// i / n files", state 1, then state 2. Nothing is installed here.
void ExtractBundle(const QString& archive, const QList<TBundleEntry>& entries, const QString& filesFolder,
                   const TBundleCallbacks& callbacks);
