#pragma once

#include <QMutex>
#include <QString>

// The support log: one time-stamped line per event, no server host ever named, rotated into one
// previous file, and never a failure for its callers.
inline constexpr qint64 DiagnosticsLogLimit = 524288;

// <local application data>/QelbixUpdater/diagnostics.log; creates the folder.
QString DiagnosticsLogPath();

// Rewrites a log file with every server host replaced by its label; leaves a file that names no
// host untouched. Raises on failure.
void SanitizeLogFile(const QString& path);

// "yyyy-mm-dd hh:nn:ss message" with hosts labelled and line breaks folded into blanks, plus CR LF.
QString DiagnosticsLine(const QString& message);

class TDiagnosticsLog final {
public:
    // Appends one line; swallows every failure.
    void Log(const QString& message) noexcept;

private:
    QMutex FLock;
    bool FOldLogsSanitised = false;
};

// Appends one line to the process's log; callable from any thread, never raises.
void LogDiagnostics(const QString& message) noexcept;
