/*
 * Draws the language button as a flag with a chevron and opens a checkable menu of every interface
 * language below it; the menu is built on first use and then kept. The menu runs modally inside
 * Click, with FMenuOpen set so the button paints as pressed. The button filters the menu's mouse
 * presses: a press on the button while the menu is open closes the menu, and the button then drops
 * its own presses for 300 ms so that press does not reopen it. A choice is reported through
 * OnLanguageChosen, and ShowLanguage sets the shown language back.
 */
#include "LanguageButton.h"

#include "ButtonIcons.h"
#include "DarkPopupMenus.h"
#include "LanguageFlags.h"
#include "UpdaterPalette.h"
#include "shell/UiLanguages.h"

#include <QActionGroup>
#include <QDateTime>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int FlagWidth = 30;
constexpr int FlagHeight = 20;
constexpr int ChevronSize = 18;
constexpr int FlagGap = 5;
// How long after a closing press the button drops its own presses.
constexpr qint64 ClosingPressWindowMs = 300;
}  // namespace

TLanguageButton::TLanguageButton(QWidget* parent) : QPushButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    connect(this, &QPushButton::clicked, this, &TLanguageButton::Click);
}

void TLanguageButton::ShowLanguage(int language)
{
    // The id is kept for painting and for syncing the check marks whenever the menu opens later.
    FLanguage = language;
    setToolTip(LanguageCaption(language));
    if (FMenu) {
        for (QAction* action : FMenu->actions())
            action->setChecked(action->data().toInt() == language);
    }
    update();
}

QMenu* TLanguageButton::LanguageMenu()
{
    // The menu is built once, on first use, as a child of the button.
    if (FMenu)
        return FMenu;
    FMenu = new QMenu(this);
    FMenu->setObjectName(QStringLiteral("LanguageMenu"));
    // The action group makes the checks exclusive, so only the language passed to ShowLanguage
    // stays checked.
    auto* group = new QActionGroup(FMenu);
    for (int language = 0; language < UiLanguageCount; ++language) {
        QAction* action = FMenu->addAction(QIcon(QPixmap::fromImage(LanguageFlag(language))), LanguageCaption(language));
        action->setCheckable(true);
        action->setData(language);
        group->addAction(action);
        // Each action captures its own language id; when no handler is set, choosing it does
        // nothing.
        connect(action, &QAction::triggered, this, [this, language] {
            if (OnLanguageChosen)
                OnLanguageChosen(language);
        });
    }
    ApplyDarkMenu(FMenu);
    // The filter lets eventFilter see presses that land on the button while the menu holds the
    // mouse.
    FMenu->installEventFilter(this);
    return FMenu;
}

void TLanguageButton::Click()
{
    QMenu* menu = LanguageMenu();
    // Re-applies the current language so the check marks match it before the menu shows.
    ShowLanguage(FLanguage);
    FMenuOpen = true;
    update();
    // exec blocks until the menu closes; in the meantime FMenuOpen keeps the button drawn dark and
    // is passed to the chevron drawing.
    menu->exec(mapToGlobal(QPoint(0, height())));
    FMenuOpen = false;
    update();
}

bool TLanguageButton::eventFilter(QObject* watched, QEvent* event)
{
    // A press on this button while the menu is open closes the menu and goes no further.
    if (watched == FMenu && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        const auto* press = static_cast<QMouseEvent*>(event);
        // The event arrives in the menu's coordinates, so its global position is mapped into the
        // button's own before the hit test.
        if (press->button() == Qt::LeftButton && rect().contains(mapFromGlobal(press->globalPosition().toPoint()))) {
            FIgnorePressesUntil = QDateTime::currentMSecsSinceEpoch() + ClosingPressWindowMs;
            FMenu->close();
            return true;
        }
    }
    return QPushButton::eventFilter(watched, event);
}

void TLanguageButton::mousePressEvent(QMouseEvent* event)
{
    // Presses within 300 ms of closing the menu are accepted and dropped, so no clicked signal
    // follows.
    if (QDateTime::currentMSecsSinceEpoch() < FIgnorePressesUntil) {
        event->accept();
        return;
    }
    QPushButton::mousePressEvent(event);
}

void TLanguageButton::enterEvent(QEnterEvent* event)
{
    FHovered = true;
    QPushButton::enterEvent(event);
    update();
}

void TLanguageButton::leaveEvent(QEvent* event)
{
    FHovered = false;
    QPushButton::leaveEvent(event);
    update();
}

void TLanguageButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), FMenuOpen || isDown() ? QColor(30, 30, 30) : UpdaterPalette::ButtonFace);
    const int groupWidth = FlagWidth + FlagGap + ChevronSize;
    // The flag, the gap and the chevron are centred as one group of 30 + 5 + 18 = 53 pixels, so in
    // a 100-pixel button the group starts at 23.
    const int left = (width() - groupWidth) / 2;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(left, (height() - FlagHeight) / 2, FlagWidth, FlagHeight), LanguageFlag(FLanguage));
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled button wins over hover; otherwise hover gives the lighter colour and the rest get
    // the accent.
    const QColor chevron = !isEnabled() ? DisabledIconColor : FHovered ? QColor(255, 211, 106) : UpdaterPalette::Accent;
    DrawUpdaterIcon(painter, uiFolder, QPointF(left + FlagWidth + FlagGap, (height() - ChevronSize) / 2.0), ChevronSize,
                    chevron, 0, FMenuOpen);
}
