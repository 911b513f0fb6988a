#pragma once

#include <QString>

// A lock that this process holds on a file for as long as it keeps the object; the system lets it
// go when the process ends, however it ends. Another process asking for it meanwhile is refused,
// so a folder marked this way is known to be in use by a live run.
class TRunLock final {
public:
    TRunLock() = default;
    ~TRunLock();
    TRunLock(const TRunLock&) = delete;
    TRunLock& operator=(const TRunLock&) = delete;

    // Opens the file (made when missing; a link is never followed) and takes the lock without
    // waiting. False when another holder has it or the file cannot be opened.
    bool TryLock(const QString& path);
    void Unlock();

private:
    int FHandle = -1;
};
