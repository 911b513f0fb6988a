/*
 * Draws and handles the file list: TFileList is a list view over the engine's TFileRowsModel, and
 * a private delegate paints each row and turns clicks on the tick box, or Space, into a setData on
 * the check-state role. Each row gets a background, a tick box, an optional state-glyph column, a
 * right-hand size or progress text and the elided name. The view holds two callbacks, BundleTicked
 * and Downloading, which the delegate and RightHandText read at paint time; when either is unset
 * it counts as false.
 */
#include "FileList.h"

#include "UpdaterPalette.h"
#include "downloads/DownloadRate.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

constexpr int StateColumnWidth = 26;
constexpr int TickBoxWidth = 20;
constexpr int TickBoxSide = 13;
constexpr int RowHeight = 22;

// The tick box is 13 pixels square, 3 pixels in from the row's left and centred vertically; a
// 22-pixel row at top 44 gives 44 + (22 - 13) / 2 = 48 as the box's top.
QRect TickRect(const QRect& row)
{
    return QRect(row.left() + 3, row.top() + (row.height() - TickBoxSide) / 2, TickBoxSide, TickBoxSide);
}

class TFileRowDelegate final : public QStyledItemDelegate {
public:
    explicit TFileRowDelegate(TFileList* list) : QStyledItemDelegate(list), FList(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        painter->fillRect(option.rect, selected ? QColor(143, 196, 230) : UpdaterPalette::ListBackground);
        QColor textColor = selected ? QColor(20, 34, 44) : QColor(Qt::white);

        QStyleOptionViewItem tick(option);
        tick.rect = TickRect(option.rect);
        // The drawn state comes only from the model's check-state role, and the box is always
        // drawn enabled, whatever the row's flags.
        tick.state = (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off) |
                     QStyle::State_Enabled;
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &tick, painter, FList);

        // The name area starts 2 pixels right of the 20-pixel tick column and stops 3 pixels short
        // of the row's right edge.
        QRect area = option.rect.adjusted(TickBoxWidth + 2, 0, -3, 0);
        const QString name = index.data(Qt::DisplayRole).toString();
        // Only rows that report a ZIP state get the 26-pixel glyph column at the far right; the
        // name area then loses 30 pixels and the text switches to the list text colour.
        if (const QVariant state = index.data(TFileRowsModel::ZipStateRole); state.isValid()) {
            const QRect column(option.rect.right() - StateColumnWidth + 1, option.rect.top(), StateColumnWidth, option.rect.height());
            area.setRight(area.right() - 30);
            const auto [glyph, colour] =
                TFileList::StateGlyph(static_cast<TZipState>(state.toInt()), FList->Downloading && FList->Downloading(), TickMs());
            painter->setPen(colour);
            painter->drawText(column, Qt::AlignCenter | Qt::TextSingleLine, glyph);
            textColor = UpdaterPalette::ListText;
        }
        painter->setPen(textColor);
        const QString right = FList->RightHandText(index.row());
        const QFontMetrics metrics(option.font);
        if (!right.isEmpty()) {
            // The right-hand text gets at most two thirds of the remaining area: a 300-pixel area
            // and a text 250 pixels wide give min(254, 200) = 200, so the text is elided, and the
            // name then ends 6 pixels left of it.
            const int width = std::min(metrics.horizontalAdvance(right) + 4, area.width() * 2 / 3);
            const QRect rightRect(area.right() - width + 1, area.top(), width, area.height());
            painter->drawText(rightRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                              metrics.elidedText(right, Qt::ElideRight, width));
            area.setRight(rightRect.left() - 6);
        }
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          metrics.elidedText(name, Qt::ElideRight, area.width()));
    }
    // Every row is 22 pixels high, which matches the uniform item sizes set in the constructor.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, RowHeight}; }

    // A click on the drawn tick box turns the tick over.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        // Rows that are not both checkable and enabled ignore every event here, so the view
        // handles them in its usual way.
        if (!(index.flags() & Qt::ItemIsUserCheckable) || !(index.flags() & Qt::ItemIsEnabled))
            return false;
        if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A release outside the box, or with another button, falls through to the view's own
            // selection handling.
            if (mouse->button() != Qt::LeftButton || !TickRect(option.rect).contains(mouse->position().toPoint()))
                return false;
            if (event->type() == QEvent::MouseButtonDblClick)
                return true;  // the press and release already turned it
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Space && key != Qt::Key_Select)
                return false;
        } else {
            return false;
        }
        const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        // The tick flips between checked and unchecked, and a partly checked row counts as
        // unticked and becomes checked; the result is whatever the model's setData reports.
        return model->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }

private:
    TFileList* FList;
};

}  // namespace

TFileList::TFileList(TFileRowsModel& rows, QWidget* parent) : QListView(parent), FRows(rows)
{
    // The model is held by reference and not owned, so it must outlive the list.
    setModel(&rows);
    // The delegate is parented to the list, so Qt deletes it along with the list.
    setItemDelegate(new TFileRowDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void TFileList::setCurrentRow(int row)
{
    // Any negative row clears the current index instead of asking the model for an invalid one.
    if (row < 0)
        setCurrentIndex(QModelIndex());
    else
        setCurrentIndex(FRows.index(row));
}

QRect TFileList::TickBoxRect(int row) const
{
    return TickRect(visualRect(FRows.index(row)));
}

std::pair<QString, QColor> TFileList::StateGlyph(TZipState state, bool downloading, uint64_t tick)
{
    switch (state) {
    case zsProcessing:
        // While downloading, a processing row alternates between two glyphs every 240 ms: tick 500
        // gives 500 / 240 = 2, which is even, so the first glyph, and tick 300 gives 1, so the
        // second. When not downloading, the second glyph stays.
        return {downloading && (tick / 240) % 2 == 0 ? QStringLiteral("\u25D4") : QStringLiteral("\u25CC"), QColor(238, 190, 70)};
    case zsExtracted:
        return {QStringLiteral("\u2713"), QColor(144, 183, 173)};
    case zsInstalled:
        return {QStringLiteral("\u2713"), UpdaterPalette::UpdateMark};
    case zsFailed:
        return {QStringLiteral("X"), QColor(242, 92, 92)};
    // Any other state value gets a neutral grey glyph.
    default:
        return {QStringLiteral("\u00B7"), QColor(140, 147, 155)};
    }
}

QString TFileList::RightHandText(int row) const
{
    const QModelIndex at = FRows.index(row);
    const QVariant sizeText = at.data(TFileRowsModel::SizeRole);
    bool ok = false;
    // The size role holds text; text that is not a whole number leaves ok false, and the size is
    // then passed on as -1.
    const qint64 size = sizeText.toString().toLongLong(&ok);
    // With the full-ZIP box ticked, every row shows only its size and never its progress.
    if (BundleTicked && BundleTicked())
        return FormatFileSize(ok ? size : -1);
    if (const QVariant progress = at.data(TFileRowsModel::ProgressRole); progress.isValid())
        return progress.toString();
    if (!sizeText.isValid())
        return {};
    // A row with a size but no progress yet reads "0 KB / " followed by the size.
    return QStringLiteral("0 KB / ") + FormatFileSize(ok ? size : -1);
}
