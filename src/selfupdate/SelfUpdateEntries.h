#pragma once

#include "downloads/TrackedDownload.h"

#include <QString>

#include <optional>

namespace pugi {
class xml_document;
}

// The two files a self-update needs, as the scripts manifest lists them under "Updater".
struct TSelfUpdateEntries {
    TTrackedEntry Updater;  // the updater's own executable
    TTrackedEntry Helper;   // the update helper that puts it in place
};

// What a child of "Updater" is, by the file name at the end of its "url" ("/" and "\" both
// separate), compared ignoring case: the designed names ending in ".exe", or the same names without
// it, which publishers write for this platform.
enum TSelfUpdateRole : int { srNone, srUpdater, srHelper };
TSelfUpdateRole SelfUpdateRole(const QString& url);

// Both entries of the document's "Updater" element; when a role is listed twice the last one
// counts. Nothing when the element or either entry is missing.
std::optional<TSelfUpdateEntries> ReadSelfUpdateEntries(const pugi::xml_document& document);

// The running executable differs from the listed updater: its checksum as signed decimal text,
// compared with the entry's ignoring case, is not the same.
bool SelfUpdateNeeded(const TTrackedEntry& updater, const QString& runningExecutable);
