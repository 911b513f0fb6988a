#pragma once

#include <cstdint>

// How long the helper waits, by the program's clock.
struct THelperLimits {
    uint32_t UpdaterEndMs = 30000;  // for the updater that started the helper to end
    uint32_t ReadinessMs = 60000;   // for the new build to signal that it has started
    uint32_t StopMs = 5000;         // for a new build that was asked to end, before it is killed
    uint32_t PollMs = 20;
    int KillAtStep = 0;             // see below; 0 is never
};

// The limits of a real run. Only tests set these two variables:
//   QELBIX_HELPER_TEST_WAITS="<updater end ms>,<readiness ms>" shortens the two long waits, for
//     cases whose outcome does not depend on the machine's speed (a process that never ends, a
//     build that never signals);
//   QELBIX_HELPER_TEST_KILL_AT="<n>" makes the helper kill itself right after its n-th logged
//     step, so the kill test can cut a replacement short at every step.
THelperLimits HelperLimitsFromEnvironment();
