#pragma once

#include "BundleCheckPass.h"
#include "BundleProgress.h"
#include "BundleWorkFolder.h"

#include <QList>
#include <QString>
#include <QStringList>

// Installs every extracted file into the destination folder on a worker thread, one by one, each
// replacing its target in one move that is written through to the disk: renamed there when the
// work folder shares the target's volume, else copied to the target's ".bundle-part" sibling
// first, which is removed on every way out and noted in the work folder above filesFolder, so that
// a start after a kill removes it too. Per file: state 1, then state 3. A failure raises the
// file-operation error with the target and the system's error code; the files before it stay
// installed, the rest untouched. A target whose existing folders lead outside the destination
// through a link is refused.
void InstallBundle(const QList<TBundleEntry>& entries, const QString& filesFolder, const QString& destination,
                   const TBundleCallbacks& callbacks);

// Removes the ".bundle-part" siblings that an install pass cut short by a kill left beside these
// targets (relative paths below the destination); only where the target's folders stay inside the
// destination. Runs before a product's next full ZIP; a failure to remove one is no error.
void RemoveStaleBundleParts(const QStringList& paths, const QString& destination);
