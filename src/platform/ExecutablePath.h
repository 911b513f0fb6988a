#pragma once

#include <QString>

// The full path of the running program's executable, links resolved; readable before any
// application object exists.
QString RunningExecutablePath();
