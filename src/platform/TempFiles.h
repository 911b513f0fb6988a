#pragma once

#include <QString>

#include <cstdint>

// The user's private temporary folder: $XDG_RUNTIME_DIR when it is a folder of this user that
// only this user can enter, else "qelbix-<uid>" below the system's temporary folder, created with
// mode 0700 and checked to belong to the user and to be nobody else's to enter. When another user
// holds that name (or it is open to others), "QelbixUpdater/temp" below the user's cache folder
// ($XDG_CACHE_HOME, else ~/.cache) serves, and when that cannot be had either, a fresh private
// folder below the system's temporary folder, made once per process. Raises only when even that
// cannot be made.
QString PrivateTempFolder();

// A new, empty file in the private temporary folder, named after the prefix, this process's id and
// a unique ending; its path.
QString CreateTemporaryFile(const QString& prefix);

// A temporary file left behind by a process that no longer runs, or untouched for this long
// (its process id may then belong to another program), is stale.
inline constexpr int64_t StaleTemporaryFileAgeSeconds = 24 * 60 * 60;

// Removes the stale files of CreateTemporaryFile from the private temporary folder, with the part
// files of downloads into them: what a killed process left. Nothing else in the folder is touched.
// Returns how many were removed; never raises.
int RemoveStaleTemporaryFiles();
