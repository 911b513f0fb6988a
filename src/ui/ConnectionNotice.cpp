/*
 * Shows a floating notice in the bottom-right corner of the primary screen, driven only by polling
 * ConnectionState every PollMs. TNoticeForm builds its fixed layout once. TConnectionNotice owns
 * that form and the timer, and Poll decides on each tick whether the form is hidden, shows the
 * connecting text or shows the failure text with its steps.
 */
#include "ConnectionNotice.h"

#include "frmMain.h"
#include "UpdaterFonts.h"
#include "platform/Clock.h"
#include "servers/ServerTable.h"
#include "shell/UiLanguages.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

constexpr int NoticeWidth = 420;
constexpr int NoticeHeight = 220;
constexpr int ScreenMargin = 12;

void Colour(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

}  // namespace

// These window flags, together with WA_ShowWithoutActivating below, let the notice appear without
// taking the focus from the window the user works in.
TNoticeForm::TNoticeForm()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("ConnectionNotice"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(NoticeWidth, NoticeHeight);
    setAutoFillBackground(true);
    Colour(this, QPalette::Window, QColor(32, 33, 35));
    auto* accent = new QWidget(this);
    accent->setGeometry(0, 0, 4, NoticeHeight);
    accent->setAutoFillBackground(true);
    Colour(accent, QPalette::Window, QColor(231, 116, 24));
    MakeFixedLabel(this, {20, 16, 310, 24}, QStringLiteral("QelbixNet Updater"), 11, true, QColor(238, 204, 45));
    FText = MakeFixedLabel(this, {20, 48, 380, 48}, QString(), 10, false, QColor(232, 235, 239));
    FText->setWordWrap(true);
    FText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FSteps = MakeFixedLabel(this, {20, 108, 380, 96}, QString(), 10, true, QColor(255, 198, 76));
    FSteps->setWordWrap(true);
    FSteps->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The steps stay hidden until a failure is shown.
    FSteps->hide();
}

TConnectionNotice::TConnectionNotice() : FPopup(std::make_unique<TNoticeForm>())
{
    FTimer.setInterval(PollMs);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
    FTimer.start();
}

TConnectionNotice::~TConnectionNotice() = default;

void TConnectionNotice::Poll()
{
    const int state = ConnectionState();
    const uint64_t now = TickMs();
    // The 12-second window starts only on the change into state 2, so a failure that lasts across
    // polls is not extended. For example, a failure first seen at tick 5000 is hidden from 17000
    // on, until the state leaves 2 and enters it again.
    if (state == 2 && FLastState != 2)
        FFailureUntil = now + FailureShownMs;
    FLastState = state;
    // State 0, or a failure whose time is up, hides the notice on every poll.
    if (state == 0 || (state == 2 && now >= FFailureUntil)) {
        FPopup->hide();
        return;
    }
    FPopup->FSteps->setVisible(state == 2);
    if (state == 1) {
        FPopup->FText->setText(Translate(QStringLiteral("Trying to connect to server, please wait...")));
    } else {
        FPopup->FText->setText(Translate(QStringLiteral("Could not load the server list. Please try again later.")));
        FPopup->FSteps->setText(QStringLiteral("1. ") + Translate(QStringLiteral("Right-click the updater icon in the system tray.")) +
                                QStringLiteral("\r\n\r\n2. ") +
                                Translate(QStringLiteral("Select Change server and choose another server.")));
    }
    // The position is worked out again on each poll, so it follows changes of the work area.
    // Without a primary screen the notice keeps its last place.
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        const QRect area = primary->availableGeometry();
        FPopup->move(area.x() + area.width() - FPopup->width() - ScreenMargin,
                     area.y() + area.height() - FPopup->height() - ScreenMargin);
    }
    FPopup->show();
    FPopup->raise();
}
