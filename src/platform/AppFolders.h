#pragma once

#include <QString>

// The user's local application-data folder: LOCALAPPDATA when that variable is set (an empty
// value means the current folder), else XDG_DATA_HOME, else ~/.local/share.
QString LocalAppDataFolder();

// The user's configuration folder: XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
QString ConfigHomeFolder();
