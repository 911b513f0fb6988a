#pragma once

#include <QObject>
#include <QStringList>

class TmainForm;

// Creation, start-up and shutdown of the main window, in their designed order.
class TMainWindowStartup final : public QObject {
public:
    TMainWindowStartup(TmainForm& form, QStringList arguments, QString executablePath);

    // The window's creation steps; ends by arming the 100 ms start-up timer.
    void FormCreate();
    // The splash over the client area (not for a tray start); allows the window to be shown.
    void ShowStartupSplash();
    // The start-up timer's one tick.
    void FinishStartup();
    void BeginShutdown();

private:
    TmainForm& FForm;
    QStringList FArguments;
    QString FExecutablePath;
};
