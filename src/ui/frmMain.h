#pragma once

#include "FileList.h"
#include "LanguageButton.h"
#include "ProductSelector.h"
#include "StatusLabel.h"
#include "UpdaterButton.h"
#include "UpdaterTitleBar.h"
#include "downloads/DownloadBatch.h"
#include "shell/LocalSettingsUnit.h"
#include "shell/WorkflowState.h"

#include <QCheckBox>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QSystemTrayIcon>
#include <QTextBrowser>
#include <QTimer>
#include <QWidget>

#include <memory>

class TConnectionFooter;
class TConnectionNotice;
class TDownloadFolderPopup;
class TMainWindowView;
class TNewsPanel;
class TTrayNotice;

// The main window: it holds the designed and run-time controls and the state the workflows
// share; the workflows themselves live in their own units and work on it.
class TmainForm final : public QWidget {
public:
    static constexpr int ClientWidth = 680;
    static constexpr int ClientHeight = 580;
    static constexpr int HeaderBandHeight = 86;

    explicit TmainForm(QWidget* parent = nullptr);
    ~TmainForm() override;

    // Creates the run-time controls and restyles the designed ones; once, after ApplyLanguage.
    void BuildWindowLayout();
    void ApplyLanguage();
    void UpdateProductHeader();
    void SetProductUpdateDate(const QString& date);
    void UpdateBundleSummary();
    void UpdateFolderButton();
    void SetControlsEnabled(bool enabled);
    void UpdateCheckButton();
    // Whether a workflow that waits while pumping events is running: a download, a manifest fetch
    // or the self-update. The button rules, the timer and the tray commands start nothing then.
    bool WorkflowBusy() const;
    bool FetchingManifest() const { return FState.Manifests.Fetching(); }
    bool ProductListEmpty() const;
    bool ProductSelected() const;
    QString ProductFolderKey() const;
    QString ProductDownloadFolder(const QString& itemText) const { return FState.ProductDownloadFolder(itemText); }
    // The product box's first set-up: fonts, the placeholder, the first status text.
    void SetUpProductBox();
    void ChooseLanguage(int language);
    int TitleBarHeight() const { return FTitleBar ? TUpdaterTitlePanel::Height : 0; }
    void ApplyTitleBarOnce();
    bool IsHeaderDragPoint(const QPoint& point) const;
    void SetStartupSplash(QWidget* splash) { FStartupSplash = splash; }
    QWidget* StartupSplash() const { return FStartupSplash; }
    // The window as the front end of the workflows.
    TMainWindowView& View() const { return *FView; }
    TNewsPanel& News() const { return *FNews; }
    // The queued downloads of the product (one list for the job builders and the batch).
    TDownloadBatch& DownloadBatch() const { return *FDownloadBatch; }
    // The connection notice and footer, made once the window has its layout.
    void CreateConnectionWidgets();
    TConnectionNotice* Notice() const { return FNotice.get(); }
    TConnectionFooter* Footer() const { return FFooter.get(); }
    // The tray's notices and the download-folder popup.
    TTrayNotice& TrayNotice() const { return *FTrayNotice; }
    TDownloadFolderPopup& FolderPopup() const { return *FFolderPopup; }

    // Designed controls.
    TProductSelector* cbSelectProduct;
    TUpdaterButton* btnCheck;
    TUpdaterButton* btnLoad;
    TUpdaterButton* btnInfo;
    TUpdaterButton* btnResource;
    TUpdaterButton* btnContacts;
    TUpdaterButton* btnBotKeys;
    TLanguageButton* btnLanguage;
    TFileList* memFiles;
    QTextBrowser* memInfo;
    TStatusLabel* lblStatus;
    QLabel* lblTotal;
    QProgressBar* ProgressBarTotal;
    QProgressBar* ProgressBar1;
    QSystemTrayIcon* TrayIcon1;
    QMenu* PopupMenu1;
    QTimer* Timer1;
    QAction* miShow;
    QAction* miCheckForUpdates;
    QAction* miAutoCheck;
    QAction* miClose;

    // Run-time controls.
    QLabel* FHeaderLogo = nullptr;
    QLabel* FHeaderTitle = nullptr;
    QLabel* FHeaderSubtitle = nullptr;
    QLabel* FUpdateDate = nullptr;
    QLabel* FFilesLabel = nullptr;
    QCheckBox* FBundleCheck = nullptr;
    QLabel* FBundleSummary = nullptr;
    QLabel* FNewsLabel = nullptr;
    QFrame* FTopRule = nullptr;
    QFrame* FBottomRule = nullptr;
    TUpdaterButton* FOpenFolder = nullptr;
    TUpdaterTitlePanel* FTitleBar = nullptr;

    // Shared state of the workflows. FState is the engine's part (settings, manifests, product list,
    // file rows, update marks); the window keeps the flags. Who writes them:
    //   FDownloading: the download batch and the full-ZIP download, while they run (through the view);
    //   FStopDownload: the Stop click; cleared when a download starts;
    //   the manifest fetcher's guard (FetchingManifest): FetchManifest, while it waits for a manifest;
    //   FSelfUpdateActive: the self-update, while it runs;
    //   FShuttingDown: the shutdown steps, once and for good;
    //   FStartupLoaded, FStartInTray, FPendingSelfUpdate: the window's start-up (MainWindowStartup);
    //   FProductRefreshNeeded: set by the error status and the server menu, cleared by a check and
    //   by a status that reports a finished check;
    //   FLoadingBundlePreference: the product header, while it loads the full-ZIP box.
    // The three busy flags are read through WorkflowBusy(), not one by one.
    std::unique_ptr<TLocalSettings> FConfig;
    TWorkflowState FState;
    QString FProductUpdateDate;
    bool FLoadingBundlePreference = false;
    bool FDownloading = false;
    bool FStopDownload = false;
    bool FSelfUpdateActive = false;
    bool FShuttingDown = false;
    bool FStartupLoaded = false;
    bool FProductRefreshNeeded = false;
    bool FStartInTray = false;
    bool FPendingSelfUpdate = false;
    // The self-update's panel (SelfUpdatePanel): the user cancelled, and the choice (0 waiting,
    // 6 download, 2 cancel); closing the window and the tray's Close cancel it too.
    bool FSelfUpdateCancelled = false;
    int FSelfUpdateChoice = 0;
    // Tray and closing (TrayMenu, CloseDialog, AutoCheck): a restore runs, the tray's Close is
    // closing the window, the close dialog is up, and the hours of the next bot reminder (0..24).
    bool FRestoringFromTray = false;
    bool FExitRequested = false;
    bool FClosePromptOpen = false;
    int FBotReminderHours = 0;
    QMenu* FServerMenu = nullptr;
    QAction* FWindowsStartup = nullptr;
    // The running executable, for the autostart entry and the self-update.
    QString FExecutablePath;

    // Runs after a product was picked; by default the check of that product.
    std::function<void(const QString& itemText, TProductTag tag)> OnProductPicked;
    // Runs once the window has agreed to close for good (the program then ends).
    std::function<void()> OnClosed;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Handlers, named after their control and event.
    void BundleCheckClick();
    void cbSelectProductCloseUp();
    void memFilesClickCheck(int row);
    void lblStatusChange(const QString& text);
    void miShowClick();
    void miCloseClick();
    void TrayIcon1Click();
    void TrayIcon1DblClick();
    void TrayIcon1BalloonClick();

    QWidget* FStartupSplash = nullptr;
    std::unique_ptr<TMainWindowView> FView;
    std::unique_ptr<TDownloadBatch> FDownloadBatch;
    std::unique_ptr<TNewsPanel> FNews;
    std::unique_ptr<TConnectionNotice> FNotice;
    std::unique_ptr<TConnectionFooter> FFooter;
    std::unique_ptr<TTrayNotice> FTrayNotice;
    std::unique_ptr<TDownloadFolderPopup> FFolderPopup;
};

// A label in the window's font at a fixed place that takes its colour from the caller, not the style.
QLabel* MakeFixedLabel(QWidget* parent, const QRect& place, const QString& text, int pointSize, bool bold,
                       const QColor& colour);

// Scales the position and size of every direct child by dpi / 96 (nothing at 96).
void ScaleChildren(QWidget* form, int dpi);

// Finishes a dialog built at 96 DPI: scales it and, unless it is a borderless popup, gives it the
// window's own title bar.
void FinishDialog(QWidget* dialog);
