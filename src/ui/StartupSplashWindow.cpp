/*
 * Paints the first frame of a start, the title bar and splash, with one widget that has no child
 * controls. SplashLayout computes where the logo, title, subtitle and marquee go, and the main
 * window's splash uses the same rectangles. ShowPainted centres and shows the window, then handles
 * events until paintEvent sets FPainted or a second has passed. paintEvent loads and scales the
 * logo on its first call and reuses it afterwards.
 */
#include "StartupSplashWindow.h"

#include "ProductLogos.h"
#include "UpdaterFonts.h"
#include "ApplicationTitle.h"
#include "UpdaterPalette.h"
#include "UpdaterTitlePanel.h"
#include "shell/UiLanguages.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QTimer>

namespace {

constexpr int PaintWaitMs = 1000;

}  // namespace

TSplashLayout SplashLayout(const QSize& body)
{
    const int w = body.width();
    // The parts fill a 340-pixel block centred vertically, and b is its top margin: a 400-pixel
    // body gives b = 30, the logo at 62 and the marquee from 335 to 340.
    const int b = (body.height() - 340) / 2;
    return {{(w - 180) / 2, b + 32, 180, 180}, {20, b + 224, w - 40, 36}, {20, b + 266, w - 40, 22}, {(w - 240) / 2, b + 305, 240, 5}};
}

QString SplashConnectingText()
{
    return Translate(QStringLiteral("Connecting to the server, please wait..."));
}

TStartupSplashWindow::TStartupSplashWindow(const QSize& size)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("StartupSplashWindow"));
    setWindowTitle(QString::fromLatin1(UpdaterCaption));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setPalette(UpdaterPalette::WindowPalette(palette()));
    setFixedSize(size);
}

void TStartupSplashWindow::ShowPainted()
{
    if (const QScreen* display = QGuiApplication::primaryScreen())
        move(display->availableGeometry().center() - rect().center());
    QElapsedTimer waited;
    waited.start();
    QTimer deadline;  // wakes the wait below when no paint comes
    // The timer guarantees an event by the deadline, so WaitForMoreEvents below cannot block past
    // it.
    deadline.start(PaintWaitMs);
    show();
    // User input is left queued during the wait; the loop ends on the first paint or after
    // PaintWaitMs.
    while (!FPainted && waited.elapsed() < PaintWaitMs)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
}

void TStartupSplashWindow::paintEvent(QPaintEvent*)
{
    // The layout is for the area below the title bar; the translate further down makes its
    // coordinates relative to that body.
    const TSplashLayout layout = SplashLayout({width(), height() - TUpdaterTitlePanel::Height});
    if (FLogo.isNull()) {
        FLogo = MainLogo();  // decoded once the window is mapped
        // Scaled as a label with scaled contents scales its pixmap, so that the main window's
        // splash shows the same picture.
        FBodyLogo = QPixmap::fromImage(
            QPixmap::fromImage(FLogo).toImage().scaled(layout.Logo.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    QPainter painter(this);
    painter.fillRect(rect(), UpdaterPalette::WindowBackground);
    const QRect titleBar(0, 0, width(), TUpdaterTitlePanel::Height);
    TUpdaterTitlePanel::PaintCaption(painter, titleBar, FLogo, windowTitle());
    TUpdaterTitlePanel::PaintSystemGlyphs(painter, titleBar);

    // From here on, drawing is relative to the body below the title bar.
    painter.translate(0, titleBar.height());
    painter.drawPixmap(layout.Logo.topLeft(), FBodyLogo);
    painter.setFont(UpdaterPointFont(SplashTitlePoints, true));
    painter.setPen(UpdaterPalette::HeaderTitle);
    painter.drawText(layout.Title, Qt::AlignCenter, QString::fromLatin1(SplashTitle));
    painter.setFont(UpdaterPointFont(SplashSubtitlePoints));
    painter.setPen(UpdaterPalette::HeaderSubtitle);
    painter.drawText(layout.Subtitle, Qt::AlignCenter, SplashConnectingText());
    QStyleOptionProgressBar marquee;
    marquee.initFrom(this);
    marquee.rect = layout.Marquee;
    marquee.state |= QStyle::State_Horizontal;
    marquee.maximum = marquee.progress = 1;  // the running marquee's bar, at rest
    marquee.textVisible = false;
    painter.setClipRect(layout.Marquee);  // as the bar's own widget clips it
    style()->drawControl(QStyle::CE_ProgressBar, &marquee, &painter, this);
    // Ends the wait in ShowPainted.
    FPainted = true;
}
