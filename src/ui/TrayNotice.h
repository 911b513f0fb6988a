#pragma once

#include <QString>

class QTimer;
class TmainForm;

// Whether the desktop has a notification area for the tray icon. Without one the window
// minimises instead of hiding (it could not be got back), and notices go to the desktop's
// notification service.
bool TrayAvailable();

inline constexpr int TrayNoticeDelayMs = 300;
inline constexpr int TrayNoticeDisplayMs = 10000;
inline constexpr int TrayNoticeTitleLimit = 63;
inline constexpr int TrayNoticeTextLimit = 255;

// The notices of the tray icon: shown 300 ms after they are asked for, so that several asked for
// within that time show only the last text. Through the tray icon's balloon where there is a
// notification area, else through the desktop's notification service, else into the diagnostics
// log.
class TTrayNotice final {
public:
    explicit TTrayNotice(TmainForm& form) : FForm(form) {}

    void ShowTrayNotice(const QString& text);
    // A notice waits for its turn.
    bool Pending() const;
    // Shutting down: a waiting notice is dropped.
    void Stop();

private:
    void ShowPendingTrayNotice();

    TmainForm& FForm;
    QTimer* FNoticeTimer = nullptr;  // made on first use
    QString FNoticeText;
};

// The window's notice (TTrayNotice::ShowTrayNotice).
void ShowTrayNotice(TmainForm& form, const QString& text);
