#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The start-up switch and the session's autostart entry, which starts the updater with it.
inline constexpr char StartupSwitch[] = "--startup";

// Any argument equal to "--startup", ignoring case.
bool IsStartupLaunch(const QStringList& arguments);
// The quoted executable path, a blank and "--startup".
QString StartupCommand(const QString& executablePath);
bool IsOwnStartupCommand(const QString& value, const QString& executablePath);

// The autostart entry file: $XDG_CONFIG_HOME/autostart/QelbixUpdater.desktop.
QString AutostartEntryPath();
// The command of the autostart entry, or nothing when the entry does not exist.
std::optional<QString> ReadAutostartCommand();
// Writes the entry with the command; raises when it cannot be written.
void WriteAutostartCommand(const QString& command);
// Removes the entry; a missing entry is no error. Raises when it cannot be removed.
void RemoveAutostartEntry();
// An entry holding the quoted path alone gains the switch; anything else is left alone, and a
// missing autostart folder is not created.
void MigrateStartupEntry(const QString& executablePath);
