/*
 * Decides whether the main window may close and, when no stored choice settles it, shows the modal
 * close dialog. CloseQuery runs on every close attempt. It checks the shutdown, self-update,
 * splash and open-prompt flags, then the stored close action, and calls ShowCloseDialog only as
 * the last step. ShowCloseDialog keeps FClosePromptOpen set for as long as it is open, so
 * CloseQuery refuses any nested attempt. It returns the pressed button and the remember box, and
 * CloseQuery may write that choice back to the close-action setting. An operation counts as
 * running while a download or a manifest fetch is under way.
 */
#include "CloseDialog.h"

#include "MessageBoxes.h"
#include "ProductLogos.h"
#include "TrayMenu.h"
#include "UpdaterButton.h"
#include "UpdaterFonts.h"
#include "UpdaterPalette.h"
#include "frmMain.h"
#include "shell/SettingKeys.h"
#include "shell/UiLanguages.h"

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QScopeGuard>

namespace {

const QColor TitleColour{245, 245, 245};
const QColor SubtitleColour{238, 204, 45};
const QColor RuleColour{167, 108, 29};
const QColor ExplanationColour{200, 203, 209};
const QColor CaptionColour{165, 172, 182};

// Adds an object name, centre alignment and word wrap to MakeFixedLabel's label, so a translated
// text longer than one line stays inside the fixed rectangle.
QLabel* CentredLabel(QWidget* parent, const char* name, const QRect& place, const QString& text, int pointSize, bool bold,
                     const QColor& colour)
{
    QLabel* label = MakeFixedLabel(parent, place, text, pointSize, bold, colour);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// Asked when the dialog opens and asked again after it closes, because the state can change while
// the modal dialog runs.
bool OperationRunning(const TmainForm& form)
{
    return form.FDownloading || form.FetchingManifest();
}

}  // namespace

TCloseChoice ShowCloseDialog(TmainForm& form)
{
    // The flag is set before anything else, and the scope guard clears it on every way out,
    // including an exception from exec.
    form.FClosePromptOpen = true;
    const auto closed = qScopeGuard([&form] { form.FClosePromptOpen = false; });
    // Read once: the explanation text and the disabled close button follow this value and are not
    // updated while the dialog stays open.
    const bool running = OperationRunning(form);

    QDialog dialog(&form);
    dialog.setObjectName(QStringLiteral("CloseDialog"));
    dialog.setWindowTitle(QStringLiteral("QelbixNet Updater"));
    dialog.setWindowIcon(QIcon(QPixmap::fromImage(MainLogo())));
    dialog.setFont(UpdaterPointFont(10));
    dialog.setAutoFillBackground(true);
    QPalette palette = dialog.palette();
    palette.setColor(QPalette::Window, UpdaterPalette::WindowBackground);
    palette.setColor(QPalette::WindowText, UpdaterPalette::WindowText);
    palette.setColor(QPalette::ButtonText, Qt::white);
    dialog.setPalette(palette);
    dialog.resize(480, 320);

    auto* image = new QLabel(&dialog);
    image->setObjectName(QStringLiteral("CloseDialogLogo"));
    image->setGeometry(24, 24, 42, 42);
    image->setScaledContents(true);
    image->setPixmap(QPixmap::fromImage(MainLogo()));
    CentredLabel(&dialog, "CloseDialogTitle", {82, 20, 374, 32}, Translate(QStringLiteral("Leaving already?")), 18, true, TitleColour);
    CentredLabel(&dialog, "CloseDialogSubtitle", {84, 57, 372, 34}, Translate(QStringLiteral("Choose what happens to your updater")), 10,
                 false, SubtitleColour);
    auto* rule = new QFrame(&dialog);
    rule->setGeometry(24, 94, 432, 1);
    rule->setAutoFillBackground(true);
    QPalette rulePalette = rule->palette();
    rulePalette.setColor(QPalette::Window, RuleColour);
    rule->setPalette(rulePalette);
    CentredLabel(&dialog, "CloseDialogExplanation", {24, 111, 432, 44},
                 running ? Translate(QStringLiteral("An operation is running. Hide in tray to keep it going, or finish / stop it before exiting."))
                         : Translate(QStringLiteral("Keep the updater ready in your tray, or exit completely.")),
                 10, false, ExplanationColour);

    // Each button ends the dialog with its own result code through done(result). The buttons are
    // children of the stack dialog, so they go when it goes.
    const auto makeButton = [&dialog](const char* name, const QRect& place, const QString& caption, TUpdaterIcon icon, int result) {
        auto* button = new TUpdaterButton(&dialog);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(place);
        button->setText(caption);
        button->SetIcon(icon);
        button->setCursor(Qt::PointingHandCursor);
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, result] { dialog.done(result); });
        return button;
    };
    TUpdaterButton* closeButton =
        makeButton("CloseCompletely", {24, 162, 208, 42}, Translate(QStringLiteral("Close completely")), uiCancel, mrYes);
    // While something runs, only hiding in the tray or the title bar's close button can end the
    // dialog.
    closeButton->setEnabled(!running);
    TUpdaterButton* hideButton = makeButton("HideInTray", {248, 162, 208, 42}, Translate(QStringLiteral("Hide in tray")), uiTray, mrNo);
    // Hiding is the default button, so Enter picks it.
    hideButton->setDefault(true);
    CentredLabel(&dialog, "CloseCaption", {24, 211, 208, 36}, Translate(QStringLiteral("Exit the application")), 9, false, CaptionColour);
    CentredLabel(&dialog, "HideCaption", {248, 211, 208, 36}, Translate(QStringLiteral("Keep running in the background")), 9, false,
                 CaptionColour);
    auto* remember = new QCheckBox(Translate(QStringLiteral("Remember my choice")), &dialog);
    remember->setObjectName(QStringLiteral("RememberChoice"));
    remember->setGeometry(24, 276, 432, 24);
    remember->setStyleSheet(QStringLiteral("QCheckBox { color: %1; background: %2; }")
                                .arg(UpdaterPalette::Css(UpdaterPalette::WindowText), UpdaterPalette::Css(UpdaterPalette::WindowBackground)));

    FinishDialog(&dialog);
    // Centres the dialog on the main window's frame. For example, a frame centre of (600,400) and
    // the 480×320 size give a top-left corner of (360,240).
    dialog.move(form.frameGeometry().center() - QPoint(dialog.width() / 2, dialog.height() / 2));
    const int result = dialog.exec();
    // The check box is still alive here because the dialog lives on the stack until the return.
    return {result, remember->isChecked()};
}

bool CloseQuery(TmainForm& form)
{
    // Once shutdown has begun, every close is allowed without any further question.
    if (form.FShuttingDown)
        return true;
    // A close attempt during a self-update cancels that update and keeps the window open.
    if (form.FSelfUpdateActive) {
        form.FSelfUpdateCancelled = true;
        form.FSelfUpdateChoice = mrCancel;
        return false;
    }
    if (form.StartupSplash() || form.FClosePromptOpen)
        return false;
    // An explicit exit request closes at once unless an operation runs; it never shows the dialog.
    if (form.FExitRequested)
        return !OperationRunning(form);
    // Without a config object the setting's default decides.
    const int action = form.FConfig ? form.FConfig->Read(SettingKeys::CloseAction) : SettingKeys::CloseAction.Default;
    if (action == mrNo) {
        HideInTray(form);
        return false;
    }
    // A stored "close completely" skips the dialog only when nothing runs. Otherwise, and for any
    // other stored value, the dialog is shown.
    if (action == mrYes && !OperationRunning(form))
        return true;
    const TCloseChoice choice = ShowCloseDialog(form);
    // Only the two real choices are remembered. A title-bar close is not stored, even when the box
    // is ticked.
    if (choice.Remember && (choice.Result == mrYes || choice.Result == mrNo) && form.FConfig)
        form.FConfig->Write(SettingKeys::CloseAction, choice.Result);
    if (choice.Result == mrNo) {
        HideInTray(form);
        return false;
    }
    // Running is checked again: an operation started while the dialog was open still blocks the
    // close.
    return choice.Result == mrYes && !OperationRunning(form);
}
