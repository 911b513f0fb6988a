/*
 * Draws popup menus in a dark look through a proxy style, which ApplyDarkMenu installs on a menu
 * and all its sub-menus. Qt asks the style for item sizes through sizeFromContents, for margins
 * and icon size through pixelMetric, and for painting through drawPrimitive and drawControl. One
 * shared style instance serves every menu. ApplyDarkMenu also clears the menu's style sheet,
 * because a Qt style sheet would otherwise take over the drawing from the proxy style.
 */
#include "DarkPopupMenus.h"

#include "UpdaterFonts.h"
#include "UpdaterPalette.h"

#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace {

constexpr int ItemHeight = 28;
constexpr int SeparatorHeight = 9;
constexpr int CaptionLeft = 44;
constexpr int CaptionRightGap = 24;
constexpr int ExtraWidth = 76;
const QColor& MenuBackground = UpdaterPalette::WindowBackground;
const QColor SelectedBackground{58, 65, 69};
const QColor SeparatorLine{75, 78, 80};
const QColor& CaptionColour = UpdaterPalette::WindowText;
const QColor& DisabledCaption = UpdaterPalette::DisabledText;
const QColor& MarkColour = UpdaterPalette::Progress;

QFont MenuFont()
{
    return UpdaterFont(13);
}

class TDarkMenuStyle final : public QProxyStyle {
public:
    TDarkMenuStyle() : QProxyStyle() {}

    // A separator keeps the width it is given and is 9 pixels high. Any other item measures only
    // its caption before a tab, so shortcut text is dropped, and the measure leaves out '&' marks.
    // ExtraWidth is added for the image, the mark and the chevron. For example, a caption 100
    // pixels wide gives an item of 176×28.
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const override
    {
        if (type != CT_MenuItem)
            return QProxyStyle::sizeFromContents(type, option, size, widget);
        const auto* item = static_cast<const QStyleOptionMenuItem*>(option);
        if (item->menuItemType == QStyleOptionMenuItem::Separator)
            return {size.width(), SeparatorHeight};
        const QString caption = item->text.section(u'\t', 0, 0);
        return {QFontMetrics(MenuFont()).horizontalAdvance(QString(caption).remove(u'&')) + ExtraWidth, ItemHeight};
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        // With no panel width and no margins the items run edge to edge, and the background fill
        // covers the whole menu.
        if (metric == PM_MenuPanelWidth || metric == PM_MenuHMargin || metric == PM_MenuVMargin)
            return 0;
        // Matches the 20×20 image that drawControl draws.
        if (metric == PM_SmallIconSize)
            return 20;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override
    {
        if (element == PE_PanelMenu || element == PE_FrameMenu) {
            painter->fillRect(option->rect, MenuBackground);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override
    {
        if (element == CE_MenuEmptyArea) {
            painter->fillRect(option->rect, MenuBackground);
            return;
        }
        if (element != CE_MenuItem) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        const auto* item = static_cast<const QStyleOptionMenuItem*>(option);
        const QRect rect = item->rect;
        const bool enabled = item->state.testFlag(State_Enabled);
        const bool separator = item->menuItemType == QStyleOptionMenuItem::Separator;
        // Only an enabled item that is not a separator gets the highlight, so a disabled item
        // under the mouse stays plain.
        const bool selected = item->state.testFlag(State_Selected) && enabled && !separator;
        painter->fillRect(rect, selected ? SelectedBackground : MenuBackground);
        // The painter is saved because pens, brushes and the font change below. Every path,
        // including the separator's early return, restores it.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (separator) {
            painter->setPen(SeparatorLine);
            const int middle = rect.center().y();
            painter->drawLine(rect.left() + 8, middle, rect.right() - 8, middle);
            painter->restore();
            return;
        }
        const bool hasImage = !item->icon.isNull();
        if (hasImage) {
            const QSize side(20, 20);
            const QPixmap image = item->icon.pixmap(side, enabled ? QIcon::Normal : QIcon::Disabled);
            // The image is drawn 8 pixels from the left and centred vertically: in a 28-pixel item
            // its top lies 4 pixels down.
            painter->drawPixmap(rect.left() + 8, rect.top() + (rect.height() - side.height()) / 2, image);
        }
        const QColor captionColour = enabled ? CaptionColour : DisabledCaption;
        painter->setFont(MenuFont());
        painter->setPen(captionColour);
        const QRect captionRect(rect.left() + CaptionLeft, rect.top(), rect.width() - CaptionLeft - CaptionRightGap, rect.height());
        // Only the text before a tab is drawn, and its mnemonic marks are hidden.
        painter->drawText(captionRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextHideMnemonic,
                          item->text.section(u'\t', 0, 0));
        if (item->checked) {
            const int y = rect.center().y();
            painter->setPen(Qt::NoPen);
            painter->setBrush(MarkColour);
            // An exclusive item gets a dot and any other checked item gets a tick. With an image
            // both marks move to the right end so they do not cover it; without one they sit in
            // the image column.
            if (item->checkType == QStyleOptionMenuItem::Exclusive) {
                const int x = hasImage ? rect.right() - 14 : rect.left() + 18;
                painter->drawEllipse(QPointF(x, y), 3, 3);
            } else {
                const int x = hasImage ? rect.right() - 19 : rect.left() + 12;
                painter->setPen(QPen(MarkColour, 2));
                painter->setBrush(Qt::NoBrush);
                // The tick runs from (x,y) down to (x+4,y+4) and up to (x+11,y−5), drawn with a
                // 2-pixel pen and no fill.
                painter->drawPolyline(QVector<QPointF>{{qreal(x), qreal(y)}, {x + 4.0, y + 4.0}, {x + 11.0, y - 5.0}});
            }
        }
        if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
            const qreal x = rect.right() - 17;  // the tip lies 4 to its right
            const qreal y = rect.center().y();
            painter->setPen(Qt::NoPen);
            // The chevron uses the caption colour, so it greys out with a disabled item.
            painter->setBrush(captionColour);
            painter->drawPolygon(QPolygonF{{x - 3, y - 5}, {x - 1, y - 5}, {x + 4, y}, {x - 1, y + 5}, {x - 3, y + 5}, {x + 2, y}});
        }
        painter->restore();
    }
};

TDarkMenuStyle* DarkMenuStyle()
{
    static TDarkMenuStyle* style = new TDarkMenuStyle;  // lives until the program ends, as menus may
    return style;
}

}  // namespace

// Walks the sub-menus recursively and acts only on the actions present at the time of the call.
void ApplyDarkMenu(QMenu* menu)
{
    menu->setStyle(DarkMenuStyle());
    menu->setStyleSheet(QString());
    for (QAction* item : menu->actions()) {
        // Separators are disabled, so the drawing code never highlights them.
        if (item->isSeparator())
            item->setEnabled(false);
        if (QMenu* submenu = item->menu())
            ApplyDarkMenu(submenu);
    }
}
