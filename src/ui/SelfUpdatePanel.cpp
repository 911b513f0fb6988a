/*
 * Builds the panel that covers the main window while the updater offers and installs a new version
 * of itself, and the view through which TSelfUpdate drives it. ShowOffer pauses Timer1, hides the
 * window's visible direct children except the title bar and puts the panel on top. WaitForChoice
 * then runs short event loops until a button click sets the form's choice field. ShowDownloading,
 * ShowInstalling and the Set methods update the panel, so they need ShowOffer to have run first.
 * CloseOffer shows the hidden controls again, deletes the panel and restarts the timer. The shared
 * state is the form's active, cancelled and choice fields plus the view's panel, hidden-control
 * list and timer flag.
 */
#include "SelfUpdatePanel.h"

#include "MainWindowStartup.h"
#include "MessageBoxes.h"
#include "ProductLogos.h"
#include "UpdaterButton.h"
#include "UpdaterFonts.h"
#include "UpdaterPalette.h"
#include "frmMain.h"
#include "platform/AppLifetime.h"
#include "platform/Environment.h"
#include "selfupdate/SelfUpdate.h"
#include "shell/Diagnostics.h"
#include "shell/UiLanguages.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

namespace {

// WaitForChoice looks at the choice every 20 ms.
constexpr int ChoiceWaitMs = 20;
const QColor TitleColour{245, 245, 245};
const QColor MessageColour{238, 204, 45};

// Labels start empty; their texts are set later by the constructor or the view.
QLabel* PanelLabel(QWidget* panel, const char* name, const QRect& place, int pointSize, bool bold, const QColor& colour)
{
    QLabel* label = MakeFixedLabel(panel, place, QString(), pointSize, bold, colour);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

}  // namespace

TSelfUpdatePanel::TSelfUpdatePanel(QWidget* window, const QRect& clientArea) : QWidget(window)
{
    setObjectName(QStringLiteral("SelfUpdatePanel"));
    setGeometry(clientArea);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, UpdaterPalette::WindowBackground);
    setPalette(palette);
    const int w = clientArea.width();
    const int h = clientArea.height();

    Logo = new QLabel(this);
    Logo->setObjectName(QStringLiteral("SelfUpdateLogo"));
    // The 180-pixel logo is centred horizontally and ends 50 pixels above the middle, just above
    // the title at h / 2 - 35.
    Logo->setGeometry((w - 180) / 2, h / 2 - 230, 180, 180);
    Logo->setScaledContents(true);
    Logo->setPixmap(QPixmap::fromImage(MainLogo()));
    Title = PanelLabel(this, "SelfUpdateTitle", {32, h / 2 - 35, w - 64, 42}, 22, true, TitleColour);
    Title->setText(Translate(QStringLiteral("Update available")));
    Message = PanelLabel(this, "SelfUpdateMessage", {32, h / 2 + 15, w - 64, 48}, 11, false, MessageColour);
    Message->setText(Translate(QStringLiteral("A new version of Qelbix updater is available. Want to update?")));
    Status = PanelLabel(this, "SelfUpdateStatus", {32, h - 138, w - 64, 30}, 11, false, Qt::white);
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("SelfUpdateProgress"));
    Progress->setGeometry(48, h - 100, w - 96, 14);
    // Range 0 to 1000, so SetPosition takes thousandths of the whole.
    Progress->setRange(0, 1000);
    Progress->setValue(0);
    Progress->setTextVisible(false);
    Progress->setStyleSheet(
        QStringLiteral("QProgressBar { background: %1; border: none; } QProgressBar::chunk { background: %2; }")
            .arg(UpdaterPalette::Css(UpdaterPalette::ListBackground), UpdaterPalette::Css(UpdaterPalette::Progress)));
    // Stays hidden until ShowDownloading.
    Progress->hide();
    Detail = PanelLabel(this, "SelfUpdateDetail", {32, h - 76, w - 64, 46}, 10, false, MessageColour);

    const auto makeButton = [this](const char* name, const QRect& place, const QString& caption, TUpdaterIcon icon) {
        auto* button = new TUpdaterButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(place);
        button->setText(caption);
        button->SetIcon(icon);
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    // Two 168-pixel buttons with a 16-pixel gap make 352, so (w - 352) / 2 centres the pair.
    DownloadButton = makeButton("SelfUpdateDownload", {(w - 352) / 2, h / 2 + 75, 168, 42}, Translate(QStringLiteral("Download")), uiDownload);
    CancelButton = makeButton("SelfUpdateCancel", {(w - 352) / 2 + 184, h / 2 + 75, 168, 42}, Translate(QStringLiteral("Cancel")), uiCancel);
    CancelButton->setShortcut(QKeySequence(Qt::Key_Escape));
    ScaleChildren(this, 96);  // Qt lays out in device-independent pixels already
}

TSelfUpdateWindowView::~TSelfUpdateWindowView()
{
    // FPanel is a QPointer, so after CloseOffer deleted the panel it is null and this delete does
    // nothing.
    delete FPanel;
}

bool TSelfUpdateWindowView::SelfUpdateActive() const
{
    return FForm.FSelfUpdateActive;
}

void TSelfUpdateWindowView::ShowOffer()
{
    // Remembered so CloseOffer restarts the timer only if it was running before the offer.
    FTimerWasActive = FForm.Timer1->isActive();
    FForm.Timer1->stop();
    FForm.FSelfUpdateActive = true;
    FForm.FSelfUpdateCancelled = false;
    FForm.FSelfUpdateChoice = scWaiting;
    FHiddenControls.clear();
    // Only direct children that are visible now are hidden and recorded; QPointer lets CloseOffer
    // skip any that were destroyed meanwhile.
    for (QWidget* control : FForm.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (control->isVisible() && control != FForm.FTitleBar) {
            FHiddenControls.append(control);
            control->hide();
        }
    }
    const int top = FForm.TitleBarHeight();
    // The panel covers everything below the title bar.
    FPanel = new TSelfUpdatePanel(&FForm, {0, top, FForm.width(), FForm.height() - top});
    QObject::connect(FPanel->DownloadButton, &QPushButton::clicked, FPanel, [this] { SelfUpdateButtonClick(scDownload); });
    QObject::connect(FPanel->CancelButton, &QPushButton::clicked, FPanel, [this] { SelfUpdateButtonClick(scCancel); });
    FPanel->show();
    FPanel->raise();
    SetMainWindowShowAllowed(true);
    // The minimized bit is cleared before showing, so the offer does not stay minimized.
    FForm.setWindowState(FForm.windowState() & ~Qt::WindowMinimized);
    FForm.show();
    FForm.raise();
    FForm.activateWindow();
    FPanel->CancelButton->setFocus();

    const QString answer = EnvironmentValue(SelfUpdateTestChoiceVariable);
    // Any other value leaves the choice to the user; the click is queued, so it happens once
    // WaitForChoice runs the event loop.
    if (answer == QLatin1String("download") || answer == QLatin1String("cancel")) {
        TUpdaterButton* button = answer == QLatin1String("download") ? FPanel->DownloadButton : FPanel->CancelButton;
        QTimer::singleShot(0, button, [button] { button->click(); });
    }
}

TSelfUpdateChoice TSelfUpdateWindowView::WaitForChoice()
{
    // The nested loops keep the window responsive; ending the application also ends the wait, and
    // anything other than scDownload returns scCancel.
    while (FForm.FSelfUpdateChoice == scWaiting && !ApplicationTerminating()) {
        QEventLoop wait;
        QTimer::singleShot(ChoiceWaitMs, &wait, &QEventLoop::quit);
        wait.exec();
    }
    return FForm.FSelfUpdateChoice == scDownload ? scDownload : scCancel;
}

void TSelfUpdateWindowView::SelfUpdateButtonClick(int choice)
{
    // Download leaves the cancelled flag clear; Cancel sets both it and the choice, so a Cancel
    // during the download is seen through StopRequested.
    if (choice == scDownload) {
        FForm.FSelfUpdateChoice = scDownload;
        return;
    }
    FForm.FSelfUpdateCancelled = true;
    FForm.FSelfUpdateChoice = scCancel;
}

void TSelfUpdateWindowView::ShowDownloading()
{
    // Cancel stays enabled so the download can still be stopped.
    FPanel->DownloadButton->setEnabled(false);
    FPanel->Progress->show();
    FPanel->Title->setText(Translate(QStringLiteral("Updating QelbixNet Updater")));
    FPanel->Message->setText(Translate(QStringLiteral("The updater will restart automatically.")));
}

void TSelfUpdateWindowView::ShowInstalling()
{
    // From here on Cancel can no longer stop the update.
    FPanel->CancelButton->setEnabled(false);
    FPanel->Status->setText(Translate(QStringLiteral("Installing update...")));
    FPanel->Detail->setText(Translate(QStringLiteral("The updater will restart automatically.")));
    // repaint paints at once instead of waiting for the event loop.
    FPanel->repaint();
}

void TSelfUpdateWindowView::ShowFailure(const QString& message)
{
    ShowMessageBox({&FForm, Translate(QStringLiteral("Update failed")), message, mkError});
}

void TSelfUpdateWindowView::CloseOffer()
{
    if (!FPanel)
        return;  // nothing was offered
    // Focus is cleared so it does not stay on a panel button that is about to be deleted.
    if (QWidget* focused = FForm.focusWidget())
        focused->clearFocus();
    // Updates are off while controls reappear and the panel goes, so the window is repainted once
    // at the end.
    FForm.setUpdatesEnabled(false);
    for (const QPointer<QWidget>& control : FHiddenControls) {
        if (control)
            control->show();
    }
    FHiddenControls.clear();
    delete FPanel;
    FForm.setUpdatesEnabled(true);
    FForm.repaint();
    // The start-up splash, if showing, goes back above the restored controls.
    if (QWidget* splash = FForm.StartupSplash(); splash && splash->isVisible())
        splash->raise();
    FForm.FSelfUpdateActive = false;
    // Also needs auto-check still ticked; a timer that was stopped before the offer stays stopped.
    if (FTimerWasActive && FForm.miAutoCheck->isChecked())
        FForm.Timer1->start();
    FTimerWasActive = false;
}

void TSelfUpdateWindowView::EndForHelper()
{
    // The helper waits for this process to end before it touches the executable.
    FForm.TrayIcon1->hide();
    EndThisProcess(0);
}

void TSelfUpdateWindowView::SetCaption(const QString& text)
{
    // Like the other Set methods and Repaint, this needs the panel made by ShowOffer.
    FPanel->Status->setText(text);
}

void TSelfUpdateWindowView::SetDetail(const QString& text)
{
    FPanel->Detail->setText(text);
}

void TSelfUpdateWindowView::SetPosition(int position)
{
    FPanel->Progress->setValue(position);
}

void TSelfUpdateWindowView::Repaint()
{
    FPanel->repaint();
}

void TSelfUpdateWindowView::ProcessEvents()
{
    QCoreApplication::processEvents();
}

bool TSelfUpdateWindowView::StopRequested() const
{
    // True only after Cancel was clicked.
    return FForm.FSelfUpdateCancelled;
}

void CheckForSelfUpdate(TmainForm& form)
{
    // The view lives only for this call; its destructor deletes the panel if CloseOffer did not.
    TSelfUpdateWindowView view(form);
    TSelfUpdate(form.FState, view, ThisProcessSelfUpdate(form.FExecutablePath)).CheckForSelfUpdate();
}
