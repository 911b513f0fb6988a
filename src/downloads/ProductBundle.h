#pragma once

#include "BundleEntryTable.h"
#include "BundleProgress.h"

#include <QString>

#include <pugixml.hpp>

class TWorkflowView;
struct TWorkflowState;

// Fetches a script product as its one full ZIP archive, with its effects on the front end: every
// file row waiting at first and then moving through its states, the front end busy with Stop
// offered and its automatic checks paused, and at the end "Download stopped", or the error status
// "Full ZIP download failed" with the failure in an error box and the active row failed, or on
// success the product marked current and the notice for a front end out of sight. True on
// success. The download workflow hands a product over here when the user wants the full ZIP.
bool RunProductBundle(TWorkflowState& state, TWorkflowView& view, const pugi::xml_node& product, const QString& productName);

// The whole run without its front end: the product's "zipUrl" (else "Full ZIP is not available
// yet..."), the size rules, the free space, a work folder of its own (removed at the end whatever
// happens), the entry table, the stale ".bundle-part" files of an earlier run cut short, the
// archive's download from the group host, then the passes. With signedManifest (the deployment pins
// a key) the archive must also match the product's "zipSha256" when it has one, else it is refused
// before any pass runs. Raises the first failure; EDownloadStopped when the user stopped.
void DownloadProductBundle(const pugi::xml_node& product, const QString& host, const QString& destination,
                           bool signedManifest, const TBundleCallbacks& callbacks);

// The steps of a full ZIP run after its archive has been downloaded into the work folder: the check
// pass over the archive's directory, the extract pass below filesFolder and the install pass into
// the destination, each with its stop checks; then the status "Download complete" and the progress
// bar at its maximum. Raises the first failure; EDownloadStopped when the user stopped.
void InstallBundleArchive(const QString& archive, const TBundleEntryTable& table, const QString& filesFolder,
                          const QString& destination, const TBundleCallbacks& callbacks);
