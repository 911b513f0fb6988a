/*
 * Builds the helper's wait limits from the defaults in THelperLimits and lets two test variables
 * replace some of them; a variable that is unset or does not parse leaves its defaults as they
 * are.
 */
#include "HelperLimits.h"

#include "platform/Environment.h"

#include <QStringList>

THelperLimits HelperLimitsFromEnvironment()
{
    THelperLimits limits;
    const QStringList waits = EnvironmentValue("QELBIX_HELPER_TEST_WAITS").split(u',');
    // An unset variable splits into a single empty item, so it fails this check; both numbers must
    // parse or neither is used, so "5000,x" keeps both defaults.
    if (waits.size() == 2) {
        bool updaterOk = false;
        bool readinessOk = false;
        const uint updaterEnd = waits[0].toUInt(&updaterOk);
        const uint readiness = waits[1].toUInt(&readinessOk);
        if (updaterOk && readinessOk) {
            limits.UpdaterEndMs = updaterEnd;
            limits.ReadinessMs = readiness;
        }
    }
    bool killOk = false;
    const int killAt = EnvironmentValue("QELBIX_HELPER_TEST_KILL_AT").toInt(&killOk);
    // Zero, negative or non-numeric values keep KillAtStep at 0, which Step's counter never equals
    // because it counts from 1.
    if (killOk && killAt > 0)
        limits.KillAtStep = killAt;
    return limits;
}
