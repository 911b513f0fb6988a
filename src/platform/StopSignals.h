#pragma once

// The exit code of a program that was interrupted (128 + SIGINT, what shells report for Ctrl-C).
inline constexpr int InterruptedExitCode = 130;

// Ctrl-C and SIGTERM become a request to stop: the first one is counted and marks the application
// as terminating, so that waits for manifests, probes and local scans end at once and the running
// workflow stops as its Stop button would make it. A second one ends the process at once with
// InterruptedExitCode; a target is only ever replaced by one rename, so none is left half written.
// A reader of the output that goes away (SIGPIPE) ends nothing.
void InstallStopSignals();

// How many stop signals have arrived since InstallStopSignals.
int StopSignalCount();
