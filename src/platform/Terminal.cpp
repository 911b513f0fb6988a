/*
 * Asks the system about standard output: whether it is a terminal of a kind other than "dumb", and
 * how many columns wide it is.
 */
#include "Terminal.h"

#include <QString>
#include <QtGlobal>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {
constexpr int DefaultColumns = 80;
}

bool StandardOutputIsTerminal()
{
    return ::isatty(STDOUT_FILENO) == 1 && qEnvironmentVariable("TERM") != QLatin1String("dumb");
}

int TerminalColumns()
{
    struct winsize size {};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return DefaultColumns;
}
