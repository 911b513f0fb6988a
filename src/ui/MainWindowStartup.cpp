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

namespace {

constexpr int StartupDelayMs = 100;

QLabel* SplashLabel(QWidget* parent, const QRect& place, const QString& text, int pointSize, bool bold, const QColor& colour)
{
    QLabel* label = MakeFixedLabel(parent, place, text, pointSize, bold, colour);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

TMainWindowStartup::TMainWindowStartup(TmainForm& form, QStringList arguments, QString executablePath)
    : QObject(&form), FForm(form), FArguments(std::move(arguments)), FExecutablePath(std::move(executablePath))
{
}

void TMainWindowStartup::FormCreate()
{
    // Logos are decoded when first shown: only the main logo is needed before the window maps.
    FForm.FStartInTray = IsStartupLaunch(FArguments);
    try {
        MigrateStartupEntry(FExecutablePath);
    } catch (const Exception& error) {
        LogDiagnostics(QStringLiteral("Windows startup migration failed: ") + error.Message());
    }
    const QString folder = QFileInfo(FExecutablePath).absolutePath();
    const QString oldSelfUpdate = folder + QStringLiteral("/Settings/SelfUpdate");
    for (const char* name : {"Qelbix-new.exe", "updater.exe", "Qelbix-new.exe.download-part", "updater.exe.download-part"})
        QFile::remove(oldSelfUpdate + u'/' + QLatin1String(name));
    QDir().rmdir(oldSelfUpdate);
    SetDownloadConnectionLimit();
    FForm.FConfig = std::make_unique<TLocalSettings>(folder + QStringLiteral("/Settings/updaterConfig.xml"));
    FForm.FConfig->MigrateIni(folder + QStringLiteral("/Settings/language.ini"));
    FForm.FState.Config = FForm.FConfig.get();
    FForm.FState.UpdaterFolder = folder;
    FForm.FExecutablePath = FExecutablePath;
    BuildTrayMenu(FForm);
    LogDiagnostics(QStringLiteral("updater started"));
    if (const int removed = RemoveStaleTemporaryFiles(); removed > 0)
        LogDiagnostics(QStringLiteral("stale temporary files removed=%1").arg(removed));
    if (const int removed = RemoveStaleBundleWork(); removed > 0)
        LogDiagnostics(QStringLiteral("stale full ZIP work folders removed=%1").arg(removed));
    QDir::setCurrent(folder);
    FForm.btnCheck->setEnabled(false);
    FForm.btnLoad->setEnabled(false);
    SetCurrentLanguage(FForm.FConfig->Read(SettingKeys::Language));
    FForm.miAutoCheck->setChecked(FForm.FConfig->Read(SettingKeys::AutoCheck));

    FForm.ApplyLanguage();
    FForm.BuildWindowLayout();
    FForm.ApplyTitleBarOnce();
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
    FForm.Timer1->stop();
    FForm.CreateConnectionWidgets();
    QTimer::singleShot(StartupDelayMs, this, &TMainWindowStartup::FinishStartup);
}

void TMainWindowStartup::ShowStartupSplash()
{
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
    splash->setGeometry(0, top, FForm.width(), FForm.height() - top);
    splash->setAutoFillBackground(true);
    QPalette palette = splash->palette();
    palette.setColor(QPalette::Window, UpdaterPalette::WindowBackground);
    splash->setPalette(palette);
    const int w = splash->width();
    const int b = (splash->height() - 340) / 2;
    auto* image = new QLabel(splash);
    image->setGeometry((w - 180) / 2, b + 32, 180, 180);
    image->setScaledContents(true);
    image->setPixmap(QPixmap::fromImage(MainLogo()));
    SplashLabel(splash, {20, b + 224, w - 40, 36}, QStringLiteral("Kestrovane Bot (QelbixNet)"), 20, true,
                UpdaterPalette::HeaderTitle);
    SplashLabel(splash, {20, b + 266, w - 40, 22}, Translate(QStringLiteral("Connecting to the server, please wait...")), 10,
                false, UpdaterPalette::HeaderSubtitle);
    auto* marquee = new QProgressBar(splash);
    marquee->setGeometry((w - 240) / 2, b + 305, 240, 5);
    marquee->setRange(0, 0);
    marquee->setTextVisible(false);
    ScaleChildren(splash, 96);  // Qt already works in device-independent pixels
    splash->raise();
    splash->show();
    FForm.SetStartupSplash(splash);
    SetMainWindowShowAllowed(true);
    FForm.show();
    splash->repaint();
}

void TMainWindowStartup::FinishStartup()
{
    FForm.SetControlsEnabled(false);
    QString failure;
    try {
        try {
            SelectServersAutomatically(*FForm.FConfig);
        } catch (const Exception& error) {
            LogDiagnostics(QStringLiteral("automatic server selection failed: ") + error.Message());
        }
        TProductCatalogue catalogue(FForm.FState, FForm.View());
        catalogue.LoadProductList(FForm.FState.LangId);
        catalogue.InsertHeader();
        FForm.UpdateFolderButton();
        if (!SelfUpdateSuppressed(FArguments)) {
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
    FForm.btnCheck->setEnabled(false);
    FForm.btnLoad->setEnabled(false);
    if (FForm.miAutoCheck->isChecked())
        FForm.Timer1->start();
    if (QWidget* splash = FForm.StartupSplash()) {
        FForm.SetStartupSplash(nullptr);
        splash->hide();
        splash->deleteLater();
    }
    FForm.FStartupLoaded = true;
    FForm.UpdateCheckButton();
    SetMainWindowShowAllowed(!FForm.FStartInTray || !TrayAvailable());
    if (!FForm.FStartInTray) {
        FForm.show();
        FForm.repaint();
    } else if (!TrayAvailable() && !FForm.isVisible()) {
        FForm.showMinimized();
    }
    SignalUpdateReady(FArguments);
    if (!failure.isEmpty()) {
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
    if (FForm.FShuttingDown)
        return;
    FForm.FShuttingDown = true;
    SetApplicationTerminating(true);
    FForm.Timer1->stop();
    FForm.TrayNotice().Stop();
    FForm.FolderPopup().HidePopup();
    FForm.TrayIcon1->setContextMenu(nullptr);
    FForm.TrayIcon1->hide();
}
