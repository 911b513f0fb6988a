/*
 * Runs the main window's start-up in two steps, and its shutdown. FormCreate prepares the
 * settings, tray menu, layout and housekeeping with Check and Download disabled, then queues
 * FinishStartup 100 ms later. Meanwhile ShowStartupSplash covers the client area with a splash and
 * may keep a separate first-frame window until the main window is exposed. FinishStartup selects
 * servers, loads the product catalogue, starts or defers the self-update check and scans tracked
 * products, then removes the splash, re-enables the controls and reports any failure in a message
 * box. BeginShutdown runs once, stopping the timer, the tray notice and the tray icon.
 */
#include "MainWindowStartup.h"

#include "frmMain.h"
#include "MessageBoxes.h"
#include "CheckHandlers.h"
#include "MainWindowView.h"
#include "ProductLogos.h"
#include "check/TrackedProducts.h"
#include "ProductNames.h"
#include "DownloadFolderPopup.h"
#include "SelfUpdatePanel.h"
#include "StartupSplashWindow.h"
#include "TrayMenu.h"
#include "TrayNotice.h"
#include "UpdaterPalette.h"
#include "downloads/BundleWorkFolder.h"
#include "downloads/ParallelDownloads.h"
#include "platform/AppLifetime.h"
#include "platform/Exceptions.h"
#include "platform/TempFiles.h"
#include "servers/ProductCatalogue.h"
#include "servers/ServerSelection.h"
#include "shell/Diagnostics.h"
#include "shell/SettingKeys.h"
#include "shell/StartupMode.h"
#include "shell/UiLanguages.h"
#include "shell/UpdateReadiness.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

// The delay lets the window and its splash paint before the blocking start-up work runs.
constexpr int StartupDelayMs = 100;
// The longest time the separate splash window waits for the main window's first exposure.
constexpr int FirstFrameBoundMs = 250;

QLabel* SplashLabel(QWidget* parent, const QRect& place, const QString& text, int pointSize, bool bold, const QColor& colour)
{
    QLabel* label = MakeFixedLabel(parent, place, text, pointSize, bold, colour);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

std::unique_ptr<TLocalSettings> LoadUpdaterSettings(const QString& updaterFolder)
{
    auto settings = std::make_unique<TLocalSettings>(updaterFolder + QStringLiteral("/Settings/updaterConfig.xml"));
    // Settings from the old language.ini are carried into the XML file, and the language is
    // applied at once so every later Translate call uses it.
    settings->MigrateIni(updaterFolder + QStringLiteral("/Settings/language.ini"));
    SetCurrentLanguage(settings->Read(SettingKeys::Language));
    return settings;
}

std::unique_ptr<TStartupSplashWindow> ShowSplashWindow()
{
    // The window is as large as the client area plus the title panel, the size of the whole main
    // window.
    auto window = std::make_unique<TStartupSplashWindow>(
        QSize(TmainForm::ClientWidth, TmainForm::ClientHeight + TUpdaterTitlePanel::Height));
    window->ShowPainted();
    return window;
}

TMainWindowStartup::TMainWindowStartup(TmainForm& form, QStringList arguments, QString executablePath)
    : QObject(&form), FForm(form), FArguments(std::move(arguments)), FExecutablePath(std::move(executablePath))
{
}

TMainWindowStartup::~TMainWindowStartup() = default;

void TMainWindowStartup::FormCreate()
{
    FormCreate(nullptr);
}

void TMainWindowStartup::FormCreate(std::unique_ptr<TLocalSettings> settings)
{
    // Logos are decoded when first shown: only the main logo is needed before the window maps.
    FForm.FStartInTray = IsStartupLaunch(FArguments);
    try {
        // A failing migration is only logged, and start-up goes on.
        MigrateStartupEntry(FExecutablePath);
    } catch (const Exception& error) {
        LogDiagnostics(QStringLiteral("Windows startup migration failed: ") + error.Message());
    }
    const QString folder = QFileInfo(FExecutablePath).absolutePath();
    const QString oldSelfUpdate = folder + QStringLiteral("/Settings/SelfUpdate");
    // Leftovers of the old self-update folder are deleted; files that are not there are simply
    // skipped.
    for (const char* name : {"Qelbix-new.exe", "updater.exe", "Qelbix-new.exe.download-part", "updater.exe.download-part"})
        QFile::remove(oldSelfUpdate + u'/' + QLatin1String(name));
    // rmdir only removes an empty folder, so the folder stays if anything else is left in it.
    QDir().rmdir(oldSelfUpdate);
    SetDownloadConnectionLimit();
    // Settings passed in are used as they are; otherwise they are read from the Settings folder
    // next to the executable.
    FForm.FConfig = settings ? std::move(settings) : LoadUpdaterSettings(folder);
    FForm.FState.Config = FForm.FConfig.get();
    FForm.FState.UpdaterFolder = folder;
    FForm.FExecutablePath = FExecutablePath;
    BuildTrayMenu(FForm);
    LogDiagnostics(QStringLiteral("updater started"));
    if (const int removed = RemoveStaleTemporaryFiles(); removed > 0)
        LogDiagnostics(QStringLiteral("stale temporary files removed=%1").arg(removed));
    if (const int removed = RemoveStaleBundleWork(); removed > 0)
        LogDiagnostics(QStringLiteral("stale full ZIP work folders removed=%1").arg(removed));
    // From here on, relative paths resolve against the executable's folder.
    QDir::setCurrent(folder);
    // Check and Download stay disabled until FinishStartup has run; UpdateCheckButton decides
    // about Check then.
    FForm.btnCheck->setEnabled(false);
    FForm.btnLoad->setEnabled(false);
    FForm.miAutoCheck->setChecked(FForm.FConfig->Read(SettingKeys::AutoCheck));

    FForm.ApplyLanguage();
    FForm.BuildWindowLayout();
    FForm.ApplyTitleBarOnce();
    // Only when no tray is available does a logo click open the tray menu from the window and
    // return true; otherwise it does nothing and returns false.
    FForm.FTitleBar->OnLogoClick = [this] {
        if (TrayAvailable())
            return false;
        ShowTrayMenuFromWindow(FForm);
        return true;
    };
    FForm.SetUpProductBox();
    FForm.UpdateFolderButton();

    if (const QScreen* display = FForm.screen())
        FForm.move(display->availableGeometry().center() - FForm.rect().center());
    FForm.TrayIcon1->setIcon(QIcon(QPixmap::fromImage(MainLogo())));
    FForm.TrayIcon1->setToolTip(QStringLiteral("QelbixNet Updater (") + QDir::toNativeSeparators(folder) + u')');
    // Registering with the notification area can wait for the session bus: after the first show.
    QTimer::singleShot(0, this, [this] {
        if (!FForm.FShuttingDown)
            FForm.TrayIcon1->show();
    });
    // The auto-check timer stays off until FinishStartup decides whether to start it.
    FForm.Timer1->stop();
    FForm.CreateConnectionWidgets();
    // FinishStartup is queued rather than called, so it runs after the current event handling has
    // finished.
    QTimer::singleShot(StartupDelayMs, this, &TMainWindowStartup::FinishStartup);
}

void TMainWindowStartup::ShowStartupSplash()
{
    ShowStartupSplash(nullptr);
}

void TMainWindowStartup::ShowStartupSplash(std::unique_ptr<TStartupSplashWindow> firstFrame)
{
    // In tray mode the window is not shown at all; only when there is no notification area does it
    // appear minimised.
    if (FForm.FStartInTray) {
        // Without a notification area a hidden window could not be found again: it waits minimised.
        if (!TrayAvailable()) {
            SetMainWindowShowAllowed(true);
            FForm.showMinimized();
        }
        return;
    }
    auto* splash = new QWidget(&FForm);
    splash->setObjectName(QStringLiteral("StartupSplash"));
    const int top = FForm.TitleBarHeight();
    // The splash covers the whole client area under the title bar.
    splash->setGeometry(0, top, FForm.width(), FForm.height() - top);
    splash->setAutoFillBackground(true);
    QPalette palette = splash->palette();
    palette.setColor(QPalette::Window, UpdaterPalette::WindowBackground);
    splash->setPalette(palette);
    const TSplashLayout layout = SplashLayout(splash->size());
    auto* image = new QLabel(splash);
    image->setGeometry(layout.Logo);
    image->setScaledContents(true);
    image->setPixmap(QPixmap::fromImage(MainLogo()));
    SplashLabel(splash, layout.Title, QString::fromLatin1(SplashTitle), SplashTitlePoints, true, UpdaterPalette::HeaderTitle);
    SplashLabel(splash, layout.Subtitle, SplashConnectingText(), SplashSubtitlePoints, false, UpdaterPalette::HeaderSubtitle);
    auto* marquee = new QProgressBar(splash);
    marquee->setGeometry(layout.Marquee);
    // A range of 0 to 0 turns the bar into an endless busy indicator.
    marquee->setRange(0, 0);
    marquee->setTextVisible(false);
    ScaleChildren(splash, 96);  // Qt already works in device-independent pixels
    splash->raise();
    splash->show();
    FForm.SetStartupSplash(splash);
    // Showing is allowed only now, just before the first show.
    SetMainWindowShowAllowed(true);
    FForm.show();
    // repaint draws the splash immediately instead of at the next pass of the event loop.
    splash->repaint();
    // The separate splash window is kept only when one was passed in and the main window has a
    // native handle to watch; otherwise it is destroyed on return.
    if (firstFrame && FForm.windowHandle()) {
        FFirstFrame = std::move(firstFrame);
        FForm.windowHandle()->installEventFilter(this);
        // A desktop that keeps splash windows above the others may never expose the main window
        // under it: the splash window goes after a moment whatever happens.
        QTimer::singleShot(FirstFrameBoundMs, this, [this] { FFirstFrame.reset(); });
    }
}

bool TMainWindowStartup::eventFilter(QObject* watched, QEvent* event)
{
    // The main window paints as it handles this exposure: the splash window may go after it.
    if (FFirstFrame && event->type() == QEvent::Expose && watched == FForm.windowHandle() && FForm.windowHandle()->isExposed()) {
        watched->removeEventFilter(this);
        // The reset is deferred so the window's own handling of this exposure paints before the
        // splash window disappears.
        QTimer::singleShot(0, this, [this] { FFirstFrame.reset(); });
    }
    return QObject::eventFilter(watched, event);
}

void TMainWindowStartup::FinishStartup()
{
    // The controls stay disabled for the whole of the start-up work.
    FForm.SetControlsEnabled(false);
    QString failure;
    try {
        try {
            // A failed server selection is only logged, and the catalogue still loads.
            SelectServersAutomatically(*FForm.FConfig);
        } catch (const Exception& error) {
            LogDiagnostics(QStringLiteral("automatic server selection failed: ") + error.Message());
        }
        TProductCatalogue catalogue(FForm.FState, FForm.View());
        catalogue.LoadProductList(FForm.FState.LangId);
        catalogue.InsertHeader();
        FForm.UpdateFolderButton();
        if (!SelfUpdateSuppressed(FArguments)) {
            // In tray mode the self-update check waits, recorded in FPendingSelfUpdate, until it
            // can run with the window open.
            if (FForm.FStartInTray)
                FForm.FPendingSelfUpdate = true;
            else
                CheckForSelfUpdate(FForm);
        }
        TTrackedProducts(FForm.FState, FForm.View()).StartupProductScan();
    } catch (...) {
        failure = FailureMessage();
    }

    FForm.SetControlsEnabled(true);
    // After re-enabling, Check and Download go back to disabled, and UpdateCheckButton then sets
    // Check from the loaded state.
    FForm.btnCheck->setEnabled(false);
    FForm.btnLoad->setEnabled(false);
    if (FForm.miAutoCheck->isChecked())
        FForm.Timer1->start();
    // The splash window goes now if neither the exposure nor the time bound has already removed
    // it.
    FFirstFrame.reset();
    if (QWidget* splash = FForm.StartupSplash()) {
        FForm.SetStartupSplash(nullptr);
        splash->hide();
        // The splash is hidden at once, but deleteLater leaves its deletion to the event loop.
        splash->deleteLater();
    }
    FForm.FStartupLoaded = true;
    FForm.UpdateCheckButton();
    // Showing is allowed unless start-up is in tray mode and a tray exists to restore the window
    // from.
    SetMainWindowShowAllowed(!FForm.FStartInTray || !TrayAvailable());
    if (!FForm.FStartInTray) {
        FForm.show();
        FForm.repaint();
    } else if (!TrayAvailable() && !FForm.isVisible()) {
        FForm.showMinimized();
    }
    // Readiness is signalled even when start-up failed, before the error box appears.
    SignalUpdateReady(FArguments);
    if (!failure.isEmpty()) {
        // On failure, the waiting self-update check is not run.
        ShowMessageBox({&FForm, QStringLiteral("QelbixNet Updater"), failure, mkError});
        return;
    }
    // The user opened the window while start-up ran: the waiting self-update check runs now.
    if (FForm.FPendingSelfUpdate && !FForm.FStartInTray) {
        FForm.FPendingSelfUpdate = false;
        CheckForSelfUpdate(FForm);
    }
}

void TMainWindowStartup::BeginShutdown()
{
    // A second call does nothing, so the shutdown steps run only once.
    if (FForm.FShuttingDown)
        return;
    // Set first, so the queued tray-icon show from FormCreate is skipped.
    FForm.FShuttingDown = true;
    SetApplicationTerminating(true);
    FFirstFrame.reset();
    FForm.Timer1->stop();
    FForm.TrayNotice().Stop();
    FForm.FolderPopup().HidePopup();
    // The context menu is detached before the icon is hidden.
    FForm.TrayIcon1->setContextMenu(nullptr);
    FForm.TrayIcon1->hide();
}
