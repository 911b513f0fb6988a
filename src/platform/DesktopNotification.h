#pragma once

#include <QString>

#include <functional>

// A notice for the user through the desktop's notification service (org.freedesktop.Notifications
// on the session bus), for desktops without a notification area. The call does not wait for the
// service: a service that is missing or refuses reports to onFailure later, with the reason; no
// session bus at all reports at once.
void SendDesktopNotification(const QString& appName, const QString& title, const QString& text, int displayMs,
                             std::function<void(const QString& reason)> onFailure);
