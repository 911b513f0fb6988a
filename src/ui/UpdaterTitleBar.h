#pragma once

#include "UpdaterTitlePanel.h"

class QWidget;

// Gives a frameless window the title bar: moves its children down by the bar's height and grows
// it by the same amount. A window that has the bar already keeps it; the bar in either case.
TUpdaterTitlePanel* ApplyTitleBar(QWidget* window);
