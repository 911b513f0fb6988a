#pragma once

#include <QString>

// The user's private temporary folder: $XDG_RUNTIME_DIR when it is a folder of this user that
// only this user can enter, else "qelbix-<uid>" below the system's temporary folder, created with
// mode 0700 and checked to belong to the user and to be nobody else's to enter. When another user
// holds that name (or it is open to others), "QelbixUpdater/temp" below the user's cache folder
// ($XDG_CACHE_HOME, else ~/.cache) serves, and when that cannot be had either, a fresh private
// folder below the system's temporary folder, made once per process. Raises only when even that
// cannot be made.
QString PrivateTempFolder();

// A new, empty file with a unique name in the private temporary folder; its path.
QString CreateTemporaryFile(const QString& prefix);
