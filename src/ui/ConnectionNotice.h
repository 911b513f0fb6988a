#pragma once

#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>

// The notice window: a borderless tool window that never takes the focus.
class TNoticeForm final : public QWidget {
public:
    TNoticeForm();
    QLabel* FText;
    QLabel* FSteps;
};

// Reports a slow or failed manifest request without being asked: a notice in the bottom-right
// corner of the screen while a request has taken 1.5 s, and for 12 s after one failed, with the
// two steps to another server. It only reads the server table's connection state.
class TConnectionNotice final {
public:
    static constexpr int PollMs = 250;
    static constexpr uint64_t FailureShownMs = 12000;

    TConnectionNotice();
    ~TConnectionNotice();

    // One look at the connection state (the timer calls it four times a second).
    void Poll();
    const TNoticeForm& Popup() const { return *FPopup; }

private:
    std::unique_ptr<TNoticeForm> FPopup;
    QTimer FTimer;
    int FLastState = 0;
    uint64_t FFailureUntil = 0;
};
