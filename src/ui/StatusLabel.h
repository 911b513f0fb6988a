#pragma once

#include <QLabel>
#include <QPoint>
#include <QTimer>

#include <functional>

// The status line: one line, vertically centred, cut with an ellipsis. Every change of its text
// restores the normal colour and hides the hint; an error status sets both again afterwards.
class TStatusLabel final : public QLabel {
public:
    explicit TStatusLabel(QWidget* parent = nullptr);

    void SetStatusText(const QString& text);
    QString StatusText() const { return text(); }
    // Red text and a hint shown on hover (after 150 ms, for 30 s, wrapped at 520 pixels).
    void ShowAsError(const QString& hint);
    QString Hint() const { return FHint; }
    QColor TextColor() const;
    // Called after every text change with the new text.
    std::function<void(const QString&)> OnTextChanged;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void HintDelayTimer();  // shows the hint

    bool FError = false;
    QString FHint;
    QTimer FHintDelay;
    QPoint FHintAt;
};

inline constexpr int StatusHintDelayMs = 150;
inline constexpr int StatusHintShowMs = 30000;
inline constexpr int StatusHintWrapWidth = 520;
