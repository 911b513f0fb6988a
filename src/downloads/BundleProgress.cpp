/*
 * Pending messages are handled first, since they may carry the user's stop.
 */
#include "BundleProgress.h"

#include "DownloadStopped.h"

void CheckBundleStop(const TBundleCallbacks& callbacks)
{
    callbacks.ProcessMessages();
    CheckNotStopped(callbacks.StopRequested);
}
