#pragma once

#include "BundleEntryTable.h"
#include "BundleProgress.h"

#include <QString>

// The steps of a full ZIP run after its archive has been downloaded into the work folder: the check
// pass over the archive's directory, the extract pass below filesFolder and the install pass into
// the destination, each with its stop checks; then the status "Download complete" and the progress
// bar at its maximum. Raises the first failure; EDownloadStopped when the user stopped.
void InstallBundleArchive(const QString& archive, const TBundleEntryTable& table, const QString& filesFolder,
                          const QString& destination, const TBundleCallbacks& callbacks);
