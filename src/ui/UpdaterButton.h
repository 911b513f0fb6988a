#pragma once

#include "ButtonIcons.h"

#include <QPushButton>
#include <QTimer>

#include <cstdint>

// A button painted as a rounded gradient with a line-art icon, the Download button's state
// figure and the Check button's spin.
class TUpdaterButton : public QPushButton {
public:
    // The Download button and its split arrow are drawn as one button rounded on the outer corners.
    enum TJoin { jNone, jRightNeighbour, jLeftNeighbour };

    explicit TUpdaterButton(QWidget* parent = nullptr);

    void SetIcon(TUpdaterIcon icon);
    TUpdaterIcon Icon() const { return FIcon; }
    void SetJoin(TJoin join) { FJoin = join; update(); }
    void SetGlyphMargin(int margin) { FGlyphMargin = margin; update(); }
    void SetOpen(bool open) { FOpen = open; update(); }  // the split arrow's popup is open

    void SetDownloadState(TDownloadVisualState state);
    TDownloadVisualState DownloadState() const { return FDownloadState; }
    void RefreshDownloadCaption();

    void StartCheckAnimation();
    void StopCheckAnimation();
    bool IsCheckAnimating() const { return FCheckTimer.isActive(); }
    qreal CheckAngle() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void DownloadTimerTimer();
    void CheckTimerTimer();

    TUpdaterIcon FIcon = uiNone;
    TJoin FJoin = jNone;
    int FGlyphMargin = -1;
    bool FOpen = false;
    bool FHovered = false;
    TDownloadVisualState FDownloadState = dvsIdle;
    uint64_t FDownloadStarted = 0;
    QTimer FDownloadTimer;
    uint64_t FCheckStarted = 0;
    uint64_t FCheckStopAt = 0;
    QTimer FCheckTimer;
};
