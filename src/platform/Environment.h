#pragma once

#include <QString>

// The value of an environment variable of this process; empty when it is not set.
QString EnvironmentValue(const char* name);

// A desktop session that a window can be shown on: an X11 or Wayland display is named and Qt is
// not told to draw off screen.
bool DesktopDisplayAvailable();
