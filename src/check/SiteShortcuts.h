#pragma once

#include <QString>
#include <QStringList>

struct TDeploymentConfig;

// The two website shortcuts that installations carry ("Official bot website.url", "Scripts for
// bot.url"): Internet shortcut files, that is the INI text "[InternetShortcut]" with a "URL=" line.

// The address of an Internet shortcut file; empty when it has none or cannot be read.
QString ReadShortcutUrl(const QString& path);
// Sets the address of an Internet shortcut file, keeping its other lines, with CR LF line ends.
// The file is replaced, never written through a link. Returns false on failure.
bool WriteShortcutUrl(const QString& path, const QString& url);

// In each folder (the second is skipped when it is the first), every shortcut that exists as a
// regular file (never a link or anything else) and points elsewhere is set to its expected
// address. Every failure is ignored.
void RepairSiteShortcuts(const QString& botFolder, const QString& updaterFolder, const TDeploymentConfig& deployment);
