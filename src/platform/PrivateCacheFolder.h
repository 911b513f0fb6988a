#pragma once

#include <QString>

// The user's private folder for large work folders: "QelbixUpdater" below $XDG_CACHE_HOME (when
// that is an absolute path), else below ~/.cache. It lies on disk, not in the small memory file
// system of the runtime folder. Created with mode 0700, missing levels above it too, and checked
// to be a real folder of this user that nobody else may enter; raises when no such folder can be
// had.
QString PrivateCacheFolder();

// The same folder when it exists already as a private folder of this user, else an empty text;
// makes nothing. For clean-ups at start, which have nothing to do where no run has been.
QString ExistingPrivateCacheFolder();

// Creates one new folder that only this user may enter; raises the operating system's error when
// something already exists at the path or the folder cannot be made.
void CreatePrivateFolder(const QString& path);

// Whether the path is a folder (not a link to one) of this user that nobody else may enter.
bool IsPrivateFolder(const QString& path);
