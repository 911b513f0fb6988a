#pragma once

#include "CommandLine.h"

#include <QStringList>

// The help of the program (hcNone) or of one command, in the interface language, line by line:
// usage, what it does, its options, the options of every command and the exit codes.
QStringList HelpText(THeadlessCommand command);
