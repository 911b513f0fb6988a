/*
 * Builds the download-folder popup under the Download button's split arrow and carries out its
 * commands. ShowDownloadFolderPopup creates a new form on every opening and deletes the previous
 * one. It lays out the heading, the clickable path, the copy notice with its timer, a rule and the
 * choose button from top to bottom, then places the form with PlaceDownloadFolderPopup and pauses
 * Timer1. Any hide of the form calls PopupHidden through OnHidden. PopupHidden resets the arrow
 * and may start Timer1 again. Every command is refused while a workflow is busy, while the product
 * box is disabled or while no product is selected.
 */
#include "DownloadFolderPopup.h"

#include "CheckHandlers.h"
#include "UpdaterButton.h"
#include "UpdaterPalette.h"
#include "frmMain.h"
#include "shell/SettingKeys.h"
#include "shell/UiLanguages.h"

#include <QClipboard>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

namespace {

constexpr int Margin = 12;
constexpr int PathHeightLimit = 160;
constexpr int ButtonHeight = 32;
const QColor HeadingColour{245, 187, 53};
const QColor PathColour{235, 235, 235};
const QColor NoticeColour{70, 204, 115};
const QColor LineColour{65, 65, 65};

QLabel* PopupLabel(QWidget* popup, const char* name, const QString& text, const QColor& colour)
{
    auto* label = new QLabel(text, popup);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(popup->font());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// A label that reports its clicks, for the path.
class TClickLabel final : public QLabel {
public:
    using QLabel::QLabel;
    // When unset, a click does nothing beyond QLabel's own handling.
    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A click counts only when the left button is released inside the label, so dragging off
        // it cancels.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
            OnClick();
        QLabel::mouseReleaseEvent(event);
    }
};

}  // namespace

QRect PlaceDownloadFolderPopup(const QRect& workArea, const QPoint& arrowBottomRight, int arrowTop, int height)
{
    // For example, a work area of (0,0,1920,1040), an arrow corner at (500,600), an arrow top of
    // 570 and a height of 200 give width 420, left 80 and top 600. With the corner at y 900,
    // 900+200 passes 1040, so top becomes 570−200=370. An arrow corner at x 300 gives left −120,
    // which is clamped to 0.
    const int width = std::min(DownloadFolderPopupWidth, workArea.width());
    int left = arrowBottomRight.x() - width;
    left = std::max(workArea.left(), std::min(left, workArea.left() + workArea.width() - width));
    int top = arrowBottomRight.y();
    if (top + height > workArea.top() + workArea.height())
        top = arrowTop - height;
    top = std::max(top, workArea.top());
    return {left, top, width, height};
}

TDownloadFolderPopupForm::TDownloadFolderPopupForm(QWidget* window, QWidget* arrow)
    : QWidget(window, Qt::Popup | Qt::FramelessWindowHint), FArrow(arrow)
{
    setObjectName(QStringLiteral("DownloadFolderPopup"));
    // Hiding does not delete the form. It is deleted at the next opening, or with its parent
    // window.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, UpdaterPalette::WindowBackground);
    setPalette(palette);
    // The labels copy the popup's font, so they match the main window.
    setFont(window->font());
}

void TDownloadFolderPopupForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Runs on every hide: a click outside the Qt::Popup, a press on the arrow, HidePopup or the
    // folder choice.
    if (OnHidden)
        OnHidden();
}

void TDownloadFolderPopupForm::mousePressEvent(QMouseEvent* event)
{
    // A press on the arrow closes the popup and ends there: the same press must not open it again.
    if (FArrow && FArrow->rect().contains(FArrow->mapFromGlobal(event->globalPosition().toPoint())))
        setAttribute(Qt::WA_NoMouseReplay);
    QWidget::mousePressEvent(event);
}

bool TDownloadFolderPopup::CommandsAllowed() const
{
    // All three conditions must hold for the popup to open and for its button to act.
    return !FForm.WorkflowBusy() && FForm.cbSelectProduct->isEnabled() && FForm.ProductSelected();
}

void TDownloadFolderPopup::ShowDownloadFolderPopup()
{
    if (!CommandsAllowed())
        return;
    // A second click while the popup is open only closes it.
    if (FDownloadPopup && FDownloadPopup->isVisible()) {
        FDownloadPopup->hide();
        return;
    }
    // The old form is deleted before the new one is built. When it is already gone, the QPointer
    // is null and the delete does nothing.
    delete FDownloadPopup;
    auto* popup = new TDownloadFolderPopupForm(&FForm, FForm.FOpenFolder);
    FDownloadPopup = popup;
    // Uses the arrow's screen, or the primary screen when the arrow has none.
    const QScreen* screen = FForm.FOpenFolder->screen() ? FForm.FOpenFolder->screen() : QGuiApplication::primaryScreen();
    const QRect workArea = screen->availableGeometry();
    const int width = std::min(DownloadFolderPopupWidth, workArea.width());
    // With the full width, the content is 420−24=396 pixels wide.
    const int inner = width - 2 * Margin;

    QLabel* heading = PopupLabel(popup, "CurrentFolderHeading", Translate(QStringLiteral("Current download folder:")), HeadingColour);
    heading->setGeometry(Margin, Margin, inner, heading->sizeHint().height());
    const QString folder = FForm.ProductDownloadFolder(FForm.FState.Products.SelectedText());
    auto* path = new TClickLabel(folder, popup);
    path->setObjectName(QStringLiteral("CurrentFolderPath"));
    path->setFont(popup->font());
    QPalette pathPalette = path->palette();
    pathPalette.setColor(QPalette::WindowText, PathColour);
    path->setPalette(pathPalette);
    path->setTextFormat(Qt::PlainText);
    path->setWordWrap(true);
    path->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    path->setCursor(Qt::PointingHandCursor);
    path->setToolTip(folder);
    // The wrapped text's height is capped at 160 pixels. For example, three lines of 16 pixels
    // give 48.
    const int pathHeight = std::min(PathHeightLimit, path->fontMetrics().boundingRect(QRect(0, 0, inner, 10000), Qt::TextWordWrap, folder).height());
    // Each row starts at the pixel after the previous row's bottom, plus half a margin (6 pixels).
    path->setGeometry(Margin, heading->geometry().bottom() + 1 + Margin / 2, inner, pathHeight);
    path->OnClick = [this, path] { CopyFolderPath(path); };
    QLabel* notice = PopupLabel(popup, "CopyPathNotice", Translate(QStringLiteral("Copied to clipboard")), NoticeColour);
    notice->setGeometry(Margin, path->geometry().bottom() + 1 + Margin / 2, inner, notice->sizeHint().height());
    // The notice keeps its place while hidden, so showing it moves nothing below it.
    notice->hide();
    auto* noticeTimer = new QTimer(popup);
    noticeTimer->setObjectName(QStringLiteral("CopyPathTimer"));
    noticeTimer->setInterval(CopyPathNoticeMs);
    // The timer stops itself after hiding the notice, so it acts as a one-shot that can be
    // restarted.
    QObject::connect(noticeTimer, &QTimer::timeout, notice, [notice, noticeTimer] {
        notice->hide();
        noticeTimer->stop();
    });
    auto* line = new QFrame(popup);
    line->setGeometry(Margin, notice->geometry().bottom() + 1 + Margin, inner, 1);
    line->setAutoFillBackground(true);
    QPalette linePalette = line->palette();
    linePalette.setColor(QPalette::Window, LineColour);
    line->setPalette(linePalette);
    auto* button = new TUpdaterButton(popup);
    button->setObjectName(QStringLiteral("ChooseDownloadFolder"));
    button->setGeometry(Margin, line->y() + Margin, inner, ButtonHeight);
    button->setText(Translate(QStringLiteral("Specify download folder")));
    button->SetIcon(uiBrowseFolder);
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QPushButton::clicked, popup, [this] { ChooseDownloadFolder(); });
    // The total height comes from the stacked rows and must be known before
    // PlaceDownloadFolderPopup can choose above or below.
    const int height = button->geometry().bottom() + 1 + Margin;

    const QPoint arrowBottomRight = FForm.FOpenFolder->mapToGlobal(QPoint(FForm.FOpenFolder->width(), FForm.FOpenFolder->height()));
    const int arrowTop = FForm.FOpenFolder->mapToGlobal(QPoint(0, 0)).y();
    popup->setGeometry(PlaceDownloadFolderPopup(workArea, arrowBottomRight, arrowTop, height));
    popup->OnHidden = [this] { PopupHidden(); };

    // Records whether the automatic-check timer ran, then stops it, so no automatic check starts
    // while the popup is open.
    FDownloadPopupTimerEnabled = FForm.Timer1->isActive();
    FForm.Timer1->stop();
    popup->show();
    // The arrow is drawn as open with tag 1 and repainted at once; PopupHidden undoes both.
    FForm.FOpenFolder->SetOpen(true);
    FForm.FOpenFolder->setProperty("tag", 1);
    FForm.FOpenFolder->repaint();
    // The choose button gets the focus, so the keyboard can act on it at once.
    button->setFocus();
}

void TDownloadFolderPopup::PopupHidden()
{
    FForm.FOpenFolder->SetOpen(false);
    FForm.FOpenFolder->setProperty("tag", 0);
    // Timer1 restarts only if it ran before the opening, automatic checking is still ticked and no
    // workflow started in the meantime.
    if (FDownloadPopupTimerEnabled && FForm.miAutoCheck->isChecked() && !FForm.WorkflowBusy())
        FForm.Timer1->start();
    // Cleared, so a later hide without a new opening restarts nothing.
    FDownloadPopupTimerEnabled = false;
}

void TDownloadFolderPopup::HidePopup()
{
    if (FDownloadPopup && FDownloadPopup->isVisible())
        FDownloadPopup->hide();
}

void TDownloadFolderPopup::ChooseDownloadFolder()
{
    if (!CommandsAllowed())
        return;
    // Hiding the popup runs PopupHidden, which may restart Timer1. The next lines read the timer's
    // state and stop it again for the time the modal folder picker is open.
    HidePopup();
    const bool timerWasActive = FForm.Timer1->isActive();
    FForm.Timer1->stop();
    const QString current = FForm.ProductDownloadFolder(FForm.FState.Products.SelectedText());
    const QString chosen = QFileDialog::getExistingDirectory(&FForm, Translate(QStringLiteral("Specify download folder")), current,
                                                             QFileDialog::ShowDirsOnly);
    // A cancelled picker returns an empty string and nothing is stored. A stored folder is written
    // under the product's folder key, and the product is then checked again.
    if (!chosen.isEmpty() && FForm.FConfig && !FForm.ProductFolderKey().isEmpty()) {
        FForm.FConfig->WriteString(SettingKeys::DownloadFoldersSection, FForm.ProductFolderKey(), chosen);
        btnCheckClick(FForm);
    }
    // Restarts Timer1 only if it was active before the picker and automatic checking is still
    // ticked.
    if (timerWasActive && FForm.miAutoCheck->isChecked())
        FForm.Timer1->start();
}

void TDownloadFolderPopup::CopyFolderPath(QLabel* label)
{
    // The clipboard gets the path even when the popup is gone. Only the notice needs the popup.
    QGuiApplication::clipboard()->setText(label->text());
    if (!FDownloadPopup)
        return;
    // Both children are found by the object names given in ShowDownloadFolderPopup, so those names
    // must stay the same.
    auto* notice = FDownloadPopup->findChild<QLabel*>(QStringLiteral("CopyPathNotice"));
    auto* timer = FDownloadPopup->findChild<QTimer*>(QStringLiteral("CopyPathTimer"));
    if (!notice || !timer)
        return;
    notice->setText(Translate(QStringLiteral("Copied to clipboard")));
    notice->show();
    // Stopping and starting again restarts the 2000 ms count, so each click extends the notice.
    timer->stop();
    timer->start();
}
