#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

class QPainter;
class QToolButton;

// The panel of the window's own title bar (see ApplyTitleBar): the product logo, the caption, a
// minimise and a close button. Dragging it moves the window.
class TUpdaterTitlePanel final : public QWidget {
public:
    static constexpr int Height = 36;
    explicit TUpdaterTitlePanel(QWidget* window);
    // A click on the logo, when someone listens (the main window opens the tray menu there where
    // the desktop has no tray); otherwise the logo moves the window like the rest of the bar.
    std::function<bool()> OnLogoClick;
    static QRect LogoRect(int height) { return {7, (height - 22) / 2, 22, 22}; }
    // The bar's background, logo and caption; and the glyphs of its two buttons, for a window
    // that only shows the bar.
    static void PaintCaption(QPainter& painter, const QRect& bar, const QImage& logo, const QString& caption);
    static void PaintSystemGlyphs(QPainter& painter, const QRect& bar);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* FWindow;
    QImage FLogo;
    QToolButton* FMinimise;
    QToolButton* FClose;
};
