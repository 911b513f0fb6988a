#pragma once

#include "platform/Exceptions.h"

// A user's stop of a download run: the batch and the full ZIP end quietly with "Download stopped".
class EDownloadStopped final : public EAbort {
public:
    EDownloadStopped();
};

// Raises EDownloadStopped when the stop query answers true.
template <typename TStopQuery>
void CheckNotStopped(const TStopQuery& stopRequested)
{
    if (stopRequested())
        throw EDownloadStopped();
}
