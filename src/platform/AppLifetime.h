#pragma once

// Set once the application has been asked to end; loops that wait while pumping events stop
// their work when they see it.
void SetApplicationTerminating(bool terminating);
bool ApplicationTerminating();

// Whether the main window may be shown; false at program start. Requests to bring the window
// back wait while it is false.
void SetMainWindowShowAllowed(bool allowed);
bool MainWindowShowAllowed();

// Ends the process at once with the exit code, after flushing the standard streams: no clean-up
// runs, no window is asked. For a process that has handed its work over to another one.
[[noreturn]] void EndThisProcess(int exitCode);
