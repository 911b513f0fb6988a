#pragma once

#include <QLabel>
#include <QTimer>

#include <memory>

class QWidget;

// "S: " and the number of the server that served the last request ("-" before the first), at the
// right end of the status line; refreshed four times a second from the server table.
class TConnectionFooter final {
public:
    static constexpr int PollMs = 250;

    // Places the label on the window beside its status line and shows the current text.
    static std::unique_ptr<TConnectionFooter> CreateForForm(QWidget* form);
    void Refresh();
    QLabel* Label() const { return FLabel; }

private:
    explicit TConnectionFooter(QLabel* label);

    QLabel* FLabel;
    QTimer FTimer;
};
