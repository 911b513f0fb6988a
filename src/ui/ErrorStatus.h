#pragma once

#include <QString>

class TmainForm;

// Shows an error on the status line in red, with the advice to change the server where the error
// is one of server trouble, and the detail as the line's hint.
void ShowErrorStatus(TmainForm& form, const QString& message, const QString& detail);
