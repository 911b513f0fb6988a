/*
 * Recognises server trouble by matching the message against the translated texts of the check
 * error and the two server errors, and in that case marks the product list as needing a refresh.
 * When no detail is given, it adds advice to change the server. The result goes on the status line
 * as an error, whose hint is the text plus the detail.
 */
#include "ErrorStatus.h"

#include "frmMain.h"
#include "shell/UiLanguages.h"

void ShowErrorStatus(TmainForm& form, const QString& message, const QString& detail)
{
    const QString checkFailed = Translate(QStringLiteral("Status: error while checking for updates"));
    const QString botDown = Translate(QStringLiteral("Bot server unavailable. ")).trimmed();
    const QString scriptsDown = Translate(QStringLiteral("Scripts server unavailable. ")).trimmed();
    // The two server texts are trimmed of their trailing space so they can match inside a longer
    // message; a match anywhere flags a product refresh.
    const bool serverTrouble = message.startsWith(checkFailed) || message.contains(botDown) || message.contains(scriptsDown);
    if (serverTrouble)
        form.FProductRefreshNeeded = true;

    QString text = message;
    QString hintDetail = detail;
    // The advice is added only when the caller gave no detail and the message opens with one of
    // the three texts; a server text found later in the message sets the refresh flag but gets no
    // advice.
    if (detail.isEmpty() && (message.startsWith(checkFailed) || message.startsWith(botDown) || message.startsWith(scriptsDown))) {
        const QString changeServer = Translate(QStringLiteral("Change server"));
        text += u' ' + Translate(QStringLiteral("Try another server: tray > %s.")).replace(QLatin1String("%s"), changeServer);
        hintDetail = Translate(QStringLiteral("Right-click the updater tray icon, open %s, select another server and try again. "
                                              "If the icon is hidden, click the arrow next to the Windows clock first."))
                         .replace(QLatin1String("%s"), changeServer);
    }
    const QString statusPrefix = Translate(QStringLiteral("Status: "));
    // The check ignores case, so a message that already starts with the prefix in other capitals
    // gets no second prefix.
    if (!text.startsWith(statusPrefix, Qt::CaseInsensitive))
        text = statusPrefix + text;
    form.lblStatus->SetStatusText(text);
    // The hint is the status text alone, or the text, a blank line and then the detail.
    form.lblStatus->ShowAsError(hintDetail.isEmpty() ? text : text + QStringLiteral("\r\n\r\n") + hintDetail);
    form.UpdateCheckButton();
}
