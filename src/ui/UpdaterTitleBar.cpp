#include "UpdaterTitleBar.h"

#include "ProductLogos.h"
#include "UpdaterPalette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWindow>

namespace {

constexpr int SystemButtonWidth = 38;

QToolButton* MakeSystemButton(QWidget* parent, const QString& glyph, const QString& hoverColour)
{
    auto* button = new QToolButton(parent);
    button->setText(glyph);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    button->setStyleSheet(QStringLiteral("QToolButton { color: rgb(235,237,240); background: rgb(36,36,36); border: none;"
                                         " font: 14px 'Segoe UI'; }"
                                         "QToolButton:hover { background: %1; color: white; }"
                                         "QToolButton:pressed { background: rgb(80,83,85); color: white; }")
                              .arg(hoverColour));
    return button;
}

}  // namespace

TUpdaterTitlePanel::TUpdaterTitlePanel(QWidget* window)
    : QWidget(window),
      FWindow(window),
      FLogo(LoadLogoPng(QStringLiteral("KESTROVANE_LOGO"))),
      FMinimise(MakeSystemButton(this, QStringLiteral("\u2013"), QStringLiteral("rgb(65,68,70)"))),
      FClose(MakeSystemButton(this, QStringLiteral("\u2715"), QStringLiteral("rgb(196,43,28)")))
{
    setObjectName(QStringLiteral("UpdaterTitlePanel"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    FMinimise->setObjectName(QStringLiteral("TitleMinimise"));
    FClose->setObjectName(QStringLiteral("TitleClose"));
    connect(FMinimise, &QToolButton::clicked, window, &QWidget::showMinimized);
    connect(FClose, &QToolButton::clicked, window, &QWidget::close);
}

void TUpdaterTitlePanel::resizeEvent(QResizeEvent*)
{
    FClose->setGeometry(width() - SystemButtonWidth, 0, SystemButtonWidth, height());
    FMinimise->setGeometry(width() - 2 * SystemButtonWidth, 0, SystemButtonWidth, height());
}

void TUpdaterTitlePanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), UpdaterPalette::WindowBackground);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(7, (height() - 22) / 2, 22, 22), FLogo);
    QFont caption(QStringLiteral("Segoe UI"));
    caption.setPixelSize(15);
    caption.setBold(true);
    painter.setFont(caption);
    painter.setPen(UpdaterPalette::WindowText);
    const QRect textRect(36, 0, width() - 100 - 36, height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetrics(caption).elidedText(FWindow->windowTitle(), Qt::ElideRight, textRect.width()));
}

void TUpdaterTitlePanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && FWindow->windowHandle())
        FWindow->windowHandle()->startSystemMove();
}

TUpdaterTitlePanel* ApplyTitleBar(QWidget* window)
{
    if (auto* existing = window->findChild<QWidget*>(QStringLiteral("UpdaterTitlePanel"), Qt::FindDirectChildrenOnly))
        return static_cast<TUpdaterTitlePanel*>(existing);
    const QList<QWidget*> children = window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    auto* panel = new TUpdaterTitlePanel(window);
    for (QWidget* child : children)
        child->move(child->x(), child->y() + TUpdaterTitlePanel::Height);
    window->setFixedSize(window->width(), window->height() + TUpdaterTitlePanel::Height);
    panel->setGeometry(0, 0, window->width(), TUpdaterTitlePanel::Height);
    return panel;
}
