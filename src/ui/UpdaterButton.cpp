/*
 * Paints a custom push button: a rounded vertical gradient, an icon drawn at 22 pixels and an
 * elided caption. Two timers drive repaints. One plays the download-state figure and then falls
 * back to idle; the other spins the check icon. SetJoin extends the shape past one edge, so two
 * neighbouring buttons look like one.
 */
#include "UpdaterButton.h"

#include "UpdaterPalette.h"
#include "platform/Clock.h"
#include "shell/UiLanguages.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int DownloadTickMs = 30;
constexpr int CheckTickMs = 25;
// After the download ends, its figure stays on screen for this long before the button returns to
// idle.
constexpr uint64_t FigureHoldMs = 2000;
// One full spin lasts 900 ms. At 0.4 degrees per millisecond that is 360 degrees.
constexpr uint64_t TurnMs = 900;
constexpr int CornerSize = 10;
constexpr int IconSize = 22;
constexpr int IconGap = 8;

struct TGradient {
    QColor Top;
    QColor Bottom;
};

}  // namespace

TUpdaterButton::TUpdaterButton(QWidget* parent) : QPushButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    FDownloadTimer.setInterval(DownloadTickMs);
    connect(&FDownloadTimer, &QTimer::timeout, this, &TUpdaterButton::DownloadTimerTimer);
    FCheckTimer.setInterval(CheckTickMs);
    connect(&FCheckTimer, &QTimer::timeout, this, &TUpdaterButton::CheckTimerTimer);
}

void TUpdaterButton::SetIcon(TUpdaterIcon icon)
{
    FIcon = icon;
    setIcon(QIcon(QPixmap::fromImage(FallbackGlyph(icon))));  // for plain rendering only
    update();
}

void TUpdaterButton::SetDownloadState(TDownloadVisualState state)
{
    FDownloadState = state;
    // Every state change restarts the figure's clock, so the figure plays from its start.
    FDownloadStarted = TickMs();
    if (state == dvsIdle)
        FDownloadTimer.stop();
    else
        FDownloadTimer.start();
    // During a download the caption is left as it is. Every other state sets it at once.
    if (state != dvsDownloading)
        RefreshDownloadCaption();
    update();
}

void TUpdaterButton::RefreshDownloadCaption()
{
    setText(Translate(FDownloadState == dvsComplete ? QStringLiteral("Downloaded") : QStringLiteral("Download")));
}

void TUpdaterButton::DownloadTimerTimer()
{
    // Only a state other than downloading expires. After 2000 ms the button returns to idle and
    // its caption is refreshed.
    if (FDownloadState != dvsDownloading && TickMs() - FDownloadStarted >= FigureHoldMs) {
        FDownloadState = dvsIdle;
        FDownloadTimer.stop();
        RefreshDownloadCaption();
    }
    update();
}

void TUpdaterButton::StartCheckAnimation()
{
    FCheckStarted = TickMs();
    FCheckStopAt = 0;
    FCheckTimer.start();
    update();
}

void TUpdaterButton::StopCheckAnimation()
{
    if (!FCheckTimer.isActive())
        return;
    // The spin ends at the end of the current turn, so the icon comes to rest upright.
    FCheckStopAt = FCheckStarted + ((TickMs() - FCheckStarted) / TurnMs + 1) * TurnMs;
}

qreal TUpdaterButton::CheckAngle() const
{
    if (!FCheckTimer.isActive())
        return 0;
    return static_cast<qreal>((TickMs() - FCheckStarted) % TurnMs) * 0.4;
}

void TUpdaterButton::CheckTimerTimer()
{
    // A zero stop time means the spin has no end yet.
    if (FCheckStopAt != 0 && TickMs() >= FCheckStopAt)
        FCheckTimer.stop();
    update();
}

void TUpdaterButton::enterEvent(QEnterEvent* event)
{
    FHovered = true;
    QPushButton::enterEvent(event);
    update();
}

void TUpdaterButton::leaveEvent(QEvent* event)
{
    FHovered = false;
    QPushButton::leaveEvent(event);
    update();
}

void TUpdaterButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const bool pressed = isDown();
    TGradient gradient{{65, 65, 65}, {38, 38, 38}};
    // Checked in order of priority: disabled, then pressed, then hovered, then the normal
    // gradient.
    if (!enabled)
        gradient = {{48, 48, 48}, {37, 37, 37}};
    else if (pressed)
        gradient = {{34, 40, 36}, {45, 51, 47}};
    else if (FHovered)
        gradient = {{77, 82, 78}, {46, 53, 48}};

    painter.fillRect(rect(), UpdaterPalette::WindowBackground);
    QRectF shape = rect();
    // The shape is widened past the joined edge by one corner size, so the rounding on that side
    // falls outside the widget and the edge shows square.
    if (FJoin == jRightNeighbour)
        shape.adjust(0, 0, CornerSize, 0);
    else if (FJoin == jLeftNeighbour)
        shape.adjust(-CornerSize, 0, 0, 0);
    QPainterPath rounded;
    rounded.addRoundedRect(shape, CornerSize / 2.0, CornerSize / 2.0);
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, gradient.Top);
    fill.setColorAt(1, gradient.Bottom);
    painter.fillPath(rounded, fill);
    if (FJoin == jLeftNeighbour) {
        painter.setPen(QColor(116, 116, 106));
        // A divider runs down the joined edge, 8 pixels short of the top and of the bottom.
        painter.drawLine(QPointF(0.5, 8), QPointF(0.5, height() - 8));
    }

    const QColor textColor = enabled ? QColor(240, 240, 240) : UpdaterPalette::DisabledText;
    painter.setPen(textColor);
    painter.setFont(font());
    const QString caption = text();
    if (FIcon == uiNone) {
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine,
                         fontMetrics().elidedText(caption, Qt::ElideRight, width() - 2 * IconGap));
        return;
    }
    const int captionWidth = caption.isEmpty() ? 0 : fontMetrics().horizontalAdvance(caption);
    // Centres the icon and caption together. For example, a width of 200 and a caption of 80: x =
    // (200 - 110) / 2 = 45. A glyph margin of 0 or more replaces this value.
    int x = (width() - (IconSize + IconGap + captionWidth)) / 2;
    if (FGlyphMargin >= 0)
        x = FGlyphMargin;
    // Without a caption the icon is centred alone. Otherwise it starts at least IconGap from the
    // left.
    if (caption.isEmpty())
        x = (width() - IconSize) / 2;
    else
        x = std::max(x, IconGap);
    const QPointF iconTopLeft(x, (height() - IconSize) / 2.0);
    if (FDownloadState != dvsIdle) {
        DrawDownloadStateFigure(painter, FDownloadState, iconTopLeft, IconSize,
                                static_cast<qint64>(TickMs() - FDownloadStarted));
    } else {
        const QColor iconColor = enabled ? UpdaterIconColor(FIcon, FHovered) : DisabledIconColor;
        const qreal angle = FIcon == uiCheck ? CheckAngle() : 0;
        DrawUpdaterIcon(painter, FIcon, iconTopLeft, IconSize, iconColor, angle, FOpen);
    }
    if (!caption.isEmpty()) {
        // The caption starts after the icon and the gap and stops IconGap short of the right edge.
        // In the example above it runs from 75 and is 117 pixels wide.
        const QRect captionRect(x + IconSize + IconGap, 0, width() - IconGap - (x + IconSize + IconGap), height());
        painter.setPen(textColor);
        painter.drawText(captionRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         fontMetrics().elidedText(caption, Qt::ElideRight, captionRect.width()));
    }
}
