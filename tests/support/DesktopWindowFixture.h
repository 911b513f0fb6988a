#pragma once

#include "ScopedEnvironment.h"
#include "ScopedLanguage.h"
#include "WorkflowFixture.h"
#include "ui/MessageBoxes.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

class TmainForm;
class TMainWindowStartup;

// The real window started through its start-up steps in the fixture's installation folder against
// the loopback server, with its own autostart, cache and runtime folders, no session bus (notices
// go to the log) and message boxes answered by a hook. Offscreen there is no notification area.
class DesktopWindowFixture : public WorkflowFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the window with these command-line arguments and runs start-up to its end.
    void StartWindow(const QStringList& arguments = {});
    // Runs fn once the next modal dialog is up (bounded), with that dialog.
    void WhenModal(std::function<void(QWidget* dialog)> fn);
    // Handles events for up to timeoutMs or until done() holds; true when it held.
    static bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 30000);
    QString Log() const;
    QString InstalledExecutable() const { return Installed(QStringLiteral("QelbixNet Updater")); }
    QString AutostartFile() const { return Local(QStringLiteral("config/autostart/QelbixUpdater.desktop")); }
    QString CacheFolder() const { return Local(QStringLiteral("cache")); }
    // The settings file with a manual server (no probing at start) and further preferences.
    void WriteSettings(const QByteArray& preferences, int manualServer = 1);

    std::unique_ptr<TmainForm> Form;
    TMainWindowStartup* Startup = nullptr;
    QList<TMessageBoxRequest> Boxes;
    std::function<TModalResult(const TMessageBoxRequest&)> OnBox;
    std::unique_ptr<TScopedMessageBoxHook> BoxHook;
    ScopedEnvironment SessionBus{"DBUS_SESSION_BUS_ADDRESS"};

private:
    QString FSavedCurrent;
    ScopedLanguage FLanguage{ulEnglish};
    ScopedEnvironment FConfigHome{"XDG_CONFIG_HOME"};
    ScopedEnvironment FCacheHome{"XDG_CACHE_HOME"};
    ScopedEnvironment FTestChoice{"QELBIX_TEST_SELF_UPDATE_CHOICE"};
};
