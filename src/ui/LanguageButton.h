#pragma once

#include <QPushButton>

#include <functional>

class QMenu;

// The flag button at the top right: the current language's flag and a chevron; it opens the
// language menu, and a second click on it while the menu is open only closes the menu.
class TLanguageButton final : public QPushButton {
public:
    explicit TLanguageButton(QWidget* parent = nullptr);

    void ShowLanguage(int language);
    // Called with the chosen language id.
    std::function<void(int)> OnLanguageChosen;
    QMenu* LanguageMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Click();  // opens the language menu

    int FLanguage = 0;
    bool FHovered = false;
    bool FMenuOpen = false;
    qint64 FIgnorePressesUntil = 0;
    QMenu* FMenu = nullptr;
};
