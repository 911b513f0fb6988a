#pragma once

#include <QObject>
#include <QStringList>

class TmainForm;

// Creation, start-up and shutdown of the main window. Each runs its steps in a fixed order in which
// later steps rely on earlier ones: the settings before the language, the layout before the title
// bar, the product list before the controls are enabled.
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
