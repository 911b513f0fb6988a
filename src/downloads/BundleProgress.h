#pragma once

#include "check/FileRows.h"

#include <QString>

#include <functional>

// The progress bar's range during a full ZIP run.
inline constexpr int BundleProgressMaximum = 1000;

// What a full ZIP run tells its front end and asks of it; every member is called on the thread
// that started the run and must be set (Pause only where the archive is downloaded).
struct TBundleCallbacks {
    // A file's new state; an empty path only signals a progress tick (the state is then unused).
    std::function<void(const QString& path, TZipState state)> State;
    // True when the user asked to stop.
    std::function<bool()> StopRequested;
    std::function<void(const QString& text)> Status;
    // The progress bar's position, 0 to BundleProgressMaximum.
    std::function<void(int position)> Progress;
    // Handles pending window messages.
    std::function<void()> ProcessMessages;
    // Waits this long between two polls of the archive's download, handling messages meanwhile.
    std::function<void(int milliseconds)> Pause;
};

// The stop check before a step: pending messages first, then EDownloadStopped when the user asked
// to stop.
void CheckBundleStop(const TBundleCallbacks& callbacks);
