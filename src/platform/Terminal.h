#pragma once

// Whether standard output is a terminal that understands cursor movement (live progress lines),
// rather than a file, a pipe or a terminal of kind "dumb".
bool StandardOutputIsTerminal();

// The width in columns of the terminal on standard output; 80 when it cannot be told.
int TerminalColumns();
