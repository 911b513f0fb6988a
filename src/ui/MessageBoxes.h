#pragma once

#include <QString>

#include <functional>

class QWidget;

// Every message box of the program goes through here, so that window tests can answer a box in
// place of a user instead of blocking on it.

// The platform's modal-result numbers, which the program's choice codes use as well.
enum TModalResult : int { mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

enum TMessageKind : int {
    mkError,   // the error icon and one OK button
    mkNotice,  // no icon and one OK button
};

struct TMessageBoxRequest {
    QWidget* Owner = nullptr;  // none: a box of its own, owned by no window
    QString Caption;
    QString Text;
    TMessageKind Kind = mkError;
};

// Shows the box modally; how it was closed.
TModalResult ShowMessageBox(const TMessageBoxRequest& request);

// While it lives, boxes go to the hook instead of the screen and ShowMessageBox returns the hook's
// answer; the previous hook comes back when it ends.
class TScopedMessageBoxHook final {
public:
    using THook = std::function<TModalResult(const TMessageBoxRequest&)>;

    explicit TScopedMessageBoxHook(THook hook);
    ~TScopedMessageBoxHook();
    TScopedMessageBoxHook(const TScopedMessageBoxHook&) = delete;
    TScopedMessageBoxHook& operator=(const TScopedMessageBoxHook&) = delete;

private:
    THook FPrevious;
};
