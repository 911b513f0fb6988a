/*
 * A one-line status label that paints its own text, elided at the right, in a normal or an error
 * colour. SetStatusText clears the error state and the hint; ShowAsError sets them again. Hover
 * help is delayed by a single-shot timer, and the hint is shown when the timer fires.
 */
#include "StatusLabel.h"

#include "UpdaterPalette.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

TStatusLabel::TStatusLabel(QWidget* parent) : QLabel(parent)
{
    FHintDelay.setSingleShot(true);
    FHintDelay.setInterval(StatusHintDelayMs);
    connect(&FHintDelay, &QTimer::timeout, this, &TStatusLabel::HintDelayTimer);
}

void TStatusLabel::SetStatusText(const QString& newText)
{
    setText(newText);
    FError = false;
    // The hint belongs to the previous text, so an open tooltip is hidden along with it.
    FHint.clear();
    QToolTip::hideText();
    update();
    if (OnTextChanged)
        OnTextChanged(newText);
}

void TStatusLabel::ShowAsError(const QString& hint)
{
    FError = true;
    FHint = hint;
    update();
}

QColor TStatusLabel::TextColor() const
{
    return FError ? UpdaterPalette::StatusError : UpdaterPalette::StatusText;
}

void TStatusLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(TextColor());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideRight, width()));
}

bool TStatusLabel::event(QEvent* event)
{
    // The tooltip event is always consumed, so QLabel's own tooltip never shows. The wait starts
    // only when there is a hint, and it keeps the position where the mouse asked for help.
    if (event->type() == QEvent::ToolTip) {
        if (!FHint.isEmpty()) {
            FHintAt = static_cast<QHelpEvent*>(event)->globalPos();
            FHintDelay.start();
        }
        return true;
    }
    if (event->type() == QEvent::Leave)
        FHintDelay.stop();
    return QLabel::event(event);
}

void TStatusLabel::HintDelayTimer()
{
    // The wrap width scales from 96 dpi. For example, at 144 dpi it is 520 * 144 / 96 = 780
    // pixels.
    const int wrap = StatusHintWrapWidth * logicalDpiX() / 96;
    QString html = FHint.toHtmlEscaped();
    // Escaping comes first, so the only markup is the inserted line breaks.
    html.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    QToolTip::showText(FHintAt, QStringLiteral("<table width=\"%1\"><tr><td>%2</td></tr></table>").arg(wrap).arg(html), this,
                       {}, StatusHintShowMs);
}
