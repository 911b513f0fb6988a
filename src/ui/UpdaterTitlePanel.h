#pragma once

#include <QImage>
#include <QWidget>

class QToolButton;

// The panel of the window's own title bar (see ApplyTitleBar): the product logo, the caption, a
// minimise and a close button. Dragging it moves the window.
class TUpdaterTitlePanel final : public QWidget {
public:
    static constexpr int Height = 36;
    explicit TUpdaterTitlePanel(QWidget* window);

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
