/*
 * A combo box that mirrors a product list model and draws its own rows. A delegate paints each row
 * of the opened list through DrawProductRow, and paintEvent paints the closed field through the
 * same function with editField set. The current item is kept in step both ways: the model's
 * OnSelectionChanged moves the combo, and the combo's currentIndexChanged calls Select. An
 * equality check on each side stops the two from calling each other in a loop. showPopup records
 * the text before opening and sizes the list, and hidePopup runs OnCloseUp once per opening.
 */
#include "ProductSelector.h"

#include "ProductLogos.h"
#include "ProductNames.h"
#include "UpdaterPalette.h"
#include "shell/UiLanguages.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>

namespace {

// Pixel heights of the name and badge fonts; DrawProductRow and DropDownWidth both use them, so
// the measured width matches what is painted.
constexpr int NameHeight = 16;
constexpr int BadgeHeight = 11;

// The font comes by value, so the caller's font keeps its size.
QFont WithPixelHeight(QFont font, int pixels)
{
    font.setPixelSize(pixels);
    return font;
}

class TProductRowDelegate final : public QStyledItemDelegate {
public:
    explicit TProductRowDelegate(TProductSelector* selector) : QStyledItemDelegate(selector), FSelector(selector) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString text = index.data(Qt::DisplayRole).toString();
        const auto tag = static_cast<TProductTag>(index.data(Qt::UserRole).toInt());
        // With UpdateFlagOf unset, no row shows the badge.
        const bool flag = FSelector->UpdateFlagOf && FSelector->UpdateFlagOf(text);
        // droppedDown true and editField false let rows of the opened list get the highlight and
        // the badge.
        DrawProductRow(*painter, option.rect, text, tag, flag, true, option.state.testFlag(QStyle::State_Selected), false,
                       FSelector->font());
    }
    // Every row is 28 pixels high; width 0 leaves the width to the view.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, 28}; }

private:
    TProductSelector* FSelector;
};

}  // namespace

void DrawProductRow(QPainter& painter, const QRect& rect, const QString& text, TProductTag tag, bool updateFlag,
                    bool droppedDown, bool selected, bool editField, const QFont& font)
{
    const QString display = tag == ptBot ? ProductDisplayText(text) : text;
    QImage logo;
    if (tag != ptPlaceholder)
        logo = SelectorRowLogo(text, tag);

    // Only the selected row of the opened list gets the light blue fill with black text; the edit
    // field always uses the window colour and white text.
    const bool highlighted = droppedDown && selected && !editField;
    painter.fillRect(rect, highlighted ? QColor(166, 202, 240) : UpdaterPalette::StyleWindow);
    const QColor textColor = highlighted ? QColor(Qt::black) : QColor(Qt::white);
    QRect area = rect.adjusted(2, 0, 0, 0);
    if (!logo.isNull()) {
        // The logo is a square of the row height less 2, capped at 20: a 28-pixel row gives
        // min(26, 20) = 20, placed (28 - 20) / 2 = 4 pixels below the top, and the name starts 24
        // pixels further right.
        const int side = std::min(rect.height() - 2, 20);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(area.left(), rect.top() + (rect.height() - side) / 2, side, side), logo);
        area.setLeft(area.left() + side + 4);
    }
    if (updateFlag && droppedDown && !editField) {
        const QFont badgeFont = WithPixelHeight(font, BadgeHeight);
        const QString badge = Translate(QStringLiteral("Update available"));
        // The badge ends 8 pixels inside the row's right edge, and the name area stops 14 pixels
        // left of the badge so the elided name never runs into it.
        const int right = rect.right() - 8;
        const int left = right - QFontMetrics(badgeFont).horizontalAdvance(badge);
        painter.setFont(badgeFont);
        painter.setPen(selected ? QColor(16, 100, 43) : UpdaterPalette::UpdateMark);
        painter.drawText(QRect(left, rect.top(), right - left + 1, rect.height()), Qt::AlignRight | Qt::AlignVCenter, badge);
        area.setRight(left - 14);
    }
    const QFont nameFont = WithPixelHeight(font, NameHeight);
    painter.setFont(nameFont);
    painter.setPen(textColor);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetrics(nameFont).elidedText(display, Qt::ElideRight, area.width()));
}

TProductSelector::TProductSelector(TProductListModel& products, QWidget* parent) : QComboBox(parent), FProducts(products)
{
    setModel(&products);
    // Only moves the combo when it differs, so the currentIndexChanged handler below does not call
    // Select again.
    products.OnSelectionChanged = [this](int index) {
        if (currentIndex() != index)
            setCurrentIndex(index);
    };
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The matching guard on this side: a change that came from the model is not sent back to
        // it.
        if (FProducts.Selected() != index)
            FProducts.Select(index);
    });
    setCursor(Qt::PointingHandCursor);
    setMaxVisibleItems(20);
    setItemDelegate(new TProductRowDelegate(this));
    view()->setStyleSheet(
        QStringLiteral("background: %1; border: 1px solid %2;")
            .arg(UpdaterPalette::Css(UpdaterPalette::StyleWindow), UpdaterPalette::Css(UpdaterPalette::ControlBorder)));
}

void TProductSelector::AddProduct(const QString& text, TProductTag tag)
{
    FProducts.Add(text, tag);
}

void TProductSelector::InsertProduct(int index, const QString& text, TProductTag tag)
{
    FProducts.Insert(index, text, tag);
}

TProductTag TProductSelector::TagAt(int index) const
{
    return FProducts.Tag(index);
}

int TProductSelector::DropDownWidth() const
{
    const QFont nameFont = WithPixelHeight(font(), NameHeight);
    // Every row is measured as if it had a badge, so the list need not widen when flags change; 66
    // covers the logo, gaps and margins. Example: a 200-pixel name and a 90-pixel badge ask for
    // 356, never less than the combo's own width and never more than the screen's available width.
    const int badge = QFontMetrics(WithPixelHeight(font(), BadgeHeight)).horizontalAdvance(Translate(QStringLiteral("Update available")));
    int widest = width();
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, QFontMetrics(nameFont).horizontalAdvance(itemText(i)) + 66 + badge);
    if (const QScreen* display = screen())
        widest = std::min(widest, display->availableGeometry().width());
    return widest;
}

void TProductSelector::showPopup()
{
    // Kept for TextBeforeDropDown, so a caller can compare the item after the list closes.
    FProductBeforeDropDown = currentText();
    view()->setMinimumWidth(DropDownWidth());
    FPopupOpen = true;
    QComboBox::showPopup();
}

void TProductSelector::hidePopup()
{
    QComboBox::hidePopup();
    // OnCloseUp runs only when showPopup set the flag, and only once per opening because the flag
    // is cleared first.
    const bool wasOpen = FPopupOpen;
    FPopupOpen = false;
    if (wasOpen && OnCloseUp)
        OnCloseUp();
}

void TProductSelector::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int index = currentIndex();
    painter.fillRect(rect(), UpdaterPalette::StyleWindow);
    if (index >= 0) {
        const QString text = itemText(index);
        // The field's row leaves 4 pixels on the left and 26 on the right for the arrow drawn
        // below; editField suppresses the highlight and the badge.
        DrawProductRow(painter, rect().adjusted(4, 0, -26, 0), text, TagAt(index),
                       UpdateFlagOf && UpdateFlagOf(text), false, false, true, font());
    }
    painter.setPen(UpdaterPalette::ControlBorder);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(UpdaterPalette::Accent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The arrow is a 10-by-5 chevron centred 14 pixels from the right edge and halfway down.
    const QPointF centre(width() - 14, height() / 2.0);
    painter.drawPolyline(QVector<QPointF>{centre + QPointF(-5, -2.5), centre + QPointF(0, 2.5), centre + QPointF(5, -2.5)});
}
