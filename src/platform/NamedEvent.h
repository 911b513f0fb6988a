#pragma once

#include <QString>

// Sets an existing named readiness event of this user session; false when none of that name
// exists. The name is what follows "Local\" in the readiness event's full name.
bool SignalNamedEvent(const QString& name);

// Creates the event (the waiting side: the update helper, and tests); false when that fails.
bool CreateNamedEvent(const QString& name);
// Waits up to timeoutMs for the event to be set; removes nothing.
bool WaitNamedEvent(const QString& name, int timeoutMs);
void RemoveNamedEvent(const QString& name);
