/*
 * Builds the title bar panel, which paints its own background, logo and elided window caption, and
 * holds two child buttons that minimise or close the window it was given. The buttons are
 * repositioned on every resize. A left press on the logo goes to OnLogoClick first; any other left
 * press drags the window through the platform's system move. The static painters let a window draw
 * the same bar without this widget.
 */
#include "UpdaterTitlePanel.h"

#include "ProductLogos.h"
#include "UpdaterFonts.h"
#include "UpdaterPalette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWindow>

namespace {

constexpr int SystemButtonWidth = 38;

QString MinimiseGlyph()
{
    return QStringLiteral("\u2013");
}

QString CloseGlyph()
{
    return QStringLiteral("\u2715");
}

// A flat, text-only button whose style sheet uses the given colour only on hover and the shared
// pressed colour while held.
QToolButton* MakeSystemButton(QWidget* parent, const QString& glyph, const QColor& hoverColour)
{
    using namespace UpdaterPalette;
    auto* button = new QToolButton(parent);
    button->setText(glyph);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    button->setFont(UpdaterFont(14));
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: none; }"
                                         "QToolButton:hover { background: %3; color: white; }"
                                         "QToolButton:pressed { background: %4; color: white; }")
                              .arg(Css(WindowText), Css(WindowBackground), Css(hoverColour), Css(PressedFace)));
    return button;
}

}  // namespace

TUpdaterTitlePanel::TUpdaterTitlePanel(QWidget* window)
    : QWidget(window),
      FWindow(window),
      FLogo(MainLogo()),
      FMinimise(MakeSystemButton(this, MinimiseGlyph(), UpdaterPalette::HoverFace)),
      FClose(MakeSystemButton(this, CloseGlyph(), UpdaterPalette::CloseHover))
{
    // ApplyTitleBar finds an existing bar by this exact name, so changing it would let a window
    // get a second bar.
    setObjectName(QStringLiteral("UpdaterTitlePanel"));
    // PaintCaption fills the whole bar first, so Qt may skip erasing the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    FMinimise->setObjectName(QStringLiteral("TitleMinimise"));
    FClose->setObjectName(QStringLiteral("TitleClose"));
    // Closing goes through the window's own close(), so its closeEvent can still refuse.
    connect(FMinimise, &QToolButton::clicked, window, &QWidget::showMinimized);
    connect(FClose, &QToolButton::clicked, window, &QWidget::close);
}

void TUpdaterTitlePanel::resizeEvent(QResizeEvent*)
{
    // Both 38-px buttons hug the right edge: at width 680, close starts at 642 and minimise at
    // 604.
    FClose->setGeometry(width() - SystemButtonWidth, 0, SystemButtonWidth, height());
    FMinimise->setGeometry(width() - 2 * SystemButtonWidth, 0, SystemButtonWidth, height());
}

void TUpdaterTitlePanel::PaintCaption(QPainter& painter, const QRect& bar, const QImage& logo, const QString& caption)
{
    painter.fillRect(bar, UpdaterPalette::WindowBackground);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(LogoRect(bar.height()).translated(bar.topLeft()), logo);
    const QFont font = UpdaterFont(15, true);
    painter.setFont(font);
    painter.setPen(UpdaterPalette::WindowText);
    // The text starts right of the logo and stops 100 px short of the right edge, clear of the two
    // 38-px buttons; at width 680 the text rect is 544 px wide.
    const QRect textRect(bar.left() + 36, bar.top(), bar.width() - 100 - 36, bar.height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetrics(font).elidedText(caption, Qt::ElideRight, textRect.width()));
}

void TUpdaterTitlePanel::PaintSystemGlyphs(QPainter& painter, const QRect& bar)
{
    painter.setFont(UpdaterFont(14));
    painter.setPen(UpdaterPalette::WindowText);
    const QRect close(bar.right() + 1 - SystemButtonWidth, bar.top(), SystemButtonWidth, bar.height());
    painter.drawText(close, Qt::AlignCenter, CloseGlyph());
    painter.drawText(close.translated(-SystemButtonWidth, 0), Qt::AlignCenter, MinimiseGlyph());
}

void TUpdaterTitlePanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintCaption(painter, rect(), FLogo, FWindow->windowTitle());
}

void TUpdaterTitlePanel::mousePressEvent(QMouseEvent* event)
{
    // OnLogoClick runs only for a left press inside LogoRect (7..28 on both axes at height 36);
    // returning false lets the press fall through to a window drag.
    if (event->button() == Qt::LeftButton && LogoRect(height()).contains(event->position().toPoint()) && OnLogoClick && OnLogoClick())
        return;
    if (event->button() == Qt::LeftButton && FWindow->windowHandle())
        FWindow->windowHandle()->startSystemMove();
}
