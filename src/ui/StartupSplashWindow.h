#pragma once

#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QWidget>

// Where the start-up splash puts its parts in a body of the given size: the splash window paints
// them, the main window's splash places its controls there, and the two look the same.
struct TSplashLayout {
    QRect Logo;
    QRect Title;
    QRect Subtitle;
    QRect Marquee;
};
TSplashLayout SplashLayout(const QSize& body);
inline constexpr const char* SplashTitle = "Kestrovane Bot (QelbixNet)";
inline constexpr int SplashTitlePoints = 20;
inline constexpr int SplashSubtitlePoints = 10;
QString SplashConnectingText();

// The first frame of a start: the title bar and the splash of the main window, painted by one
// widget without controls, so that it needs nothing built before it maps. The main window takes
// its place once it is built.
class TStartupSplashWindow final : public QWidget {
public:
    explicit TStartupSplashWindow(const QSize& size);
    // Shows the window centred on the screen and waits until it has been painted, for at most
    // a second: the main window is built on this thread and could not paint it meanwhile.
    void ShowPainted();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage FLogo;
    QPixmap FBodyLogo;
    bool FPainted = false;
};
