/*
 * Reads environment variables through Qt and tells whether there is a display to show a window on.
 */
#include "Environment.h"

#include <QtGlobal>

QString EnvironmentValue(const char* name)
{
    return qEnvironmentVariable(name);
}

bool DesktopDisplayAvailable()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    // startsWith also matches platform names followed by options, such as "offscreen:...".
    if (platform.startsWith(QLatin1String("offscreen")) || platform.startsWith(QLatin1String("minimal")))
        return false;
    return !qEnvironmentVariable("DISPLAY").isEmpty() || !qEnvironmentVariable("WAYLAND_DISPLAY").isEmpty();
}
