#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

class QLabel;
class TmainForm;

// Where the popup goes: width 420, or the work area's width when that is narrower; its right edge
// under the arrow's bottom-right corner, kept inside the work area; below the arrow, or above it
// when it would pass the work area's bottom; never above the work area's top.
QRect PlaceDownloadFolderPopup(const QRect& workArea, const QPoint& arrowBottomRight, int arrowTop, int height);
inline constexpr int DownloadFolderPopupWidth = 420;

// The borderless popup under the Download button's split arrow: the selected product's download
// folder, copied to the clipboard by a click, and a button to choose another folder.
class TDownloadFolderPopupForm final : public QWidget {
public:
    TDownloadFolderPopupForm(QWidget* window, QWidget* arrow);
    std::function<void()> OnHidden;

protected:
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPointer<QWidget> FArrow;
};

// The popup's life and its commands.
class TDownloadFolderPopup final {
public:
    explicit TDownloadFolderPopup(TmainForm& form) : FForm(form) {}

    // The arrow's click: opens the popup, or closes it when it is open.
    void ShowDownloadFolderPopup();
    // The popup's button: the platform's folder picker; a chosen folder is stored for the
    // product's family and the product is checked in its new place.
    void ChooseDownloadFolder();
    // The path label's click: the path goes to the clipboard and "Copied to clipboard" shows for
    // 2000 ms, counted anew by every click.
    void CopyFolderPath(QLabel* label);
    void HidePopup();
    QWidget* Popup() const { return FDownloadPopup; }

private:
    bool CommandsAllowed() const;
    void PopupHidden();

    TmainForm& FForm;
    QPointer<TDownloadFolderPopupForm> FDownloadPopup;
    bool FDownloadPopupTimerEnabled = false;
};

inline constexpr int CopyPathNoticeMs = 2000;
