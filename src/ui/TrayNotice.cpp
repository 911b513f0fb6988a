/*
 * Delays each tray notice with a single-shot timer that is restarted on every request, so only the
 * last text is shown. The notice is then sent through the tray balloon, or through the desktop
 * notification service.
 */
#include "TrayNotice.h"

#include "frmMain.h"
#include "platform/DesktopNotification.h"
#include "shell/Diagnostics.h"

#include <QTimer>

bool TrayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void ShowTrayNotice(TmainForm& form, const QString& text)
{
    form.TrayNotice().ShowTrayNotice(text);
}

void TTrayNotice::ShowTrayNotice(const QString& text)
{
    if (FForm.FShuttingDown)
        return;
    FNoticeText = text;
    // The timer is made on first use and owned by the form.
    if (!FNoticeTimer) {
        FNoticeTimer = new QTimer(&FForm);
        FNoticeTimer->setInterval(TrayNoticeDelayMs);
        FNoticeTimer->setSingleShot(true);
        QObject::connect(FNoticeTimer, &QTimer::timeout, &FForm, [this] { ShowPendingTrayNotice(); });
    }
    FNoticeTimer->stop();
    FNoticeTimer->start();
}

bool TTrayNotice::Pending() const
{
    return FNoticeTimer && FNoticeTimer->isActive();
}

void TTrayNotice::Stop()
{
    if (FNoticeTimer)
        FNoticeTimer->stop();
}

void TTrayNotice::ShowPendingTrayNotice()
{
    if (FForm.FShuttingDown)
        return;
    FNoticeTimer->stop();
    // The title and text are cut to 63 and 255 characters.
    const QString title = FForm.windowTitle().left(TrayNoticeTitleLimit);
    const QString text = FNoticeText.left(TrayNoticeTextLimit);
    if (TrayAvailable()) {
        FForm.TrayIcon1->show();
        FForm.TrayIcon1->showMessage(title, text, QSystemTrayIcon::Information, TrayNoticeDisplayMs);
        return;
    }
    // A notification that cannot be delivered is only logged, with the reason and the text.
    SendDesktopNotification(title, title, text, TrayNoticeDisplayMs, [text](const QString& reason) {
        LogDiagnostics(QStringLiteral("notice not shown (%1): %2").arg(reason, text));
    });
}
