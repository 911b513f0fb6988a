#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The executable's expected file name on this platform.
inline constexpr char ExpectedExecutableName[] = "QelbixNet Updater";

// The command line with the program name removed: after the closing quote of a quoted program
// name, else from the first character at or below a blank; leading blanks of the rest stay.
QString CommandLineTail(const QString& commandLine);

// Gives the running executable its expected name in its own folder and starts it from there with
// the same arguments. True when that happened and the caller must exit; false when the name was
// already right. Raises with the system's message when moving or starting fails, after putting
// back what was moved. releaseInstance is called just before the new process starts.
bool EnsureExecutableName(const QString& executablePath, const QStringList& arguments,
                          const std::function<void()>& releaseInstance,
                          const std::function<bool(const QString& program, const QStringList& arguments)>& startProcess);
