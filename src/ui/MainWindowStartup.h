#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

class TLocalSettings;
class TmainForm;
class TStartupSplashWindow;

// The updater's settings file in its folder, with an old language file taken over, and the
// interface language it names made current.
std::unique_ptr<TLocalSettings> LoadUpdaterSettings(const QString& updaterFolder);
// The splash window of a start that shows the window, painted before the main window is built.
std::unique_ptr<TStartupSplashWindow> ShowSplashWindow();

// Creation, start-up and shutdown of the main window. Each runs its steps in a fixed order in which
// later steps rely on earlier ones: the settings before the language, the layout before the title
// bar, the product list before the controls are enabled.
class TMainWindowStartup final : public QObject {
public:
    TMainWindowStartup(TmainForm& form, QStringList arguments, QString executablePath);
    ~TMainWindowStartup() override;

    // The window's creation steps, with the settings already loaded or not; ends by arming the
    // 100 ms start-up timer.
    void FormCreate();
    void FormCreate(std::unique_ptr<TLocalSettings> settings);
    // The splash over the client area (not for a tray start); allows the window to be shown. A
    // splash window shown meanwhile goes once the main window is on the screen.
    void ShowStartupSplash();
    void ShowStartupSplash(std::unique_ptr<TStartupSplashWindow> firstFrame);
    // The start-up timer's one tick.
    void FinishStartup();
    void BeginShutdown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<TStartupSplashWindow> FFirstFrame;
    TmainForm& FForm;
    QStringList FArguments;
    QString FExecutablePath;
};
