#include "FileList.h"

#include "UpdaterPalette.h"
#include "downloads/DownloadRate.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

constexpr int StateColumnWidth = 26;
constexpr int TickBoxWidth = 20;

class TFileRowDelegate final : public QStyledItemDelegate {
public:
    TFileRowDelegate(TFileList* list, TFileListData& data) : QStyledItemDelegate(list), FList(list), FData(data) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        painter->fillRect(option.rect, selected ? QColor(143, 196, 230) : UpdaterPalette::ListBackground);
        QColor textColor = selected ? QColor(20, 34, 44) : QColor(Qt::white);

        QStyleOptionViewItem tick(option);
        tick.rect = QRect(option.rect.left() + 3, option.rect.top() + (option.rect.height() - 13) / 2, 13, 13);
        tick.state = (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off) |
                     QStyle::State_Enabled;
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &tick, painter, FList);

        QRect area = option.rect.adjusted(TickBoxWidth + 2, 0, -3, 0);
        const QString name = index.data(Qt::DisplayRole).toString();
        if (FData.ZipStates) {
            const QRect column(option.rect.right() - StateColumnWidth + 1, option.rect.top(), StateColumnWidth, option.rect.height());
            area.setRight(area.right() - 30);
            const auto [glyph, colour] =
                TFileList::StateGlyph(FData.ZipStates->value(name, zsWaiting), FData.Downloading && FData.Downloading(), TickMs());
            painter->setPen(colour);
            painter->drawText(column, Qt::AlignCenter | Qt::TextSingleLine, glyph);
            textColor = UpdaterPalette::ListText;
        }
        painter->setPen(textColor);
        const QString right = FList->RightHandText(index.row());
        const QFontMetrics metrics(option.font);
        if (!right.isEmpty()) {
            const int width = std::min(metrics.horizontalAdvance(right) + 4, area.width() * 2 / 3);
            const QRect rightRect(area.right() - width + 1, area.top(), width, area.height());
            painter->drawText(rightRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                              metrics.elidedText(right, Qt::ElideRight, width));
            area.setRight(rightRect.left() - 6);
        }
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          metrics.elidedText(name, Qt::ElideRight, area.width()));
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, 22}; }

private:
    TFileList* FList;
    TFileListData& FData;
};

}  // namespace

TFileList::TFileList(TFileListData& fileData, QWidget* parent) : QListWidget(parent), FData(fileData)
{
    setItemDelegate(new TFileRowDelegate(this, fileData));
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
}

void TFileList::AddFile(const QString& name, bool checked)
{
    auto* row = new QListWidgetItem(name, this);
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

bool TFileList::IsChecked(int row) const
{
    return row >= 0 && row < count() && item(row)->checkState() == Qt::Checked;
}

bool TFileList::AnyChecked() const
{
    for (int row = 0; row < count(); ++row) {
        if (IsChecked(row))
            return true;
    }
    return false;
}

std::pair<QString, QColor> TFileList::StateGlyph(TZipState state, bool downloading, uint64_t tick)
{
    switch (state) {
    case zsProcessing:
        return {downloading && (tick / 240) % 2 == 0 ? QStringLiteral("\u25D4") : QStringLiteral("\u25CC"), QColor(238, 190, 70)};
    case zsExtracted:
        return {QStringLiteral("\u2713"), QColor(144, 183, 173)};
    case zsInstalled:
        return {QStringLiteral("\u2713"), UpdaterPalette::UpdateMark};
    case zsFailed:
        return {QStringLiteral("X"), QColor(242, 92, 92)};
    default:
        return {QStringLiteral("\u00B7"), QColor(140, 147, 155)};
    }
}

QString TFileList::RightHandText(int row) const
{
    const QString name = item(row)->text();
    bool ok = false;
    const qint64 size = row < FData.FileSizes.size() ? FData.FileSizes[row].toLongLong(&ok) : -1;
    const bool hasSize = row < FData.FileSizes.size();
    if (FData.BundleTicked && FData.BundleTicked())
        return FormatFileSize(ok ? size : -1);
    if (const auto progress = FData.FileProgress.constFind(name); progress != FData.FileProgress.constEnd())
        return *progress;
    if (!hasSize)
        return {};
    return QStringLiteral("0 KB / ") + FormatFileSize(ok ? size : -1);
}

void TFileList::SortFileRows()
{
    if (count() < 2)
        return;
    const bool sizesTravel = FData.FileSizes.size() == count();
    const int selected = currentRow();
    QList<TFileRow> rows;
    for (int i = 0; i < count(); ++i)
        rows.append({item(i)->text(), sizesTravel ? FData.FileSizes[i] : QString(), IsChecked(i), 3, i});
    if (!SortFileRowList(rows))
        return;
    setUpdatesEnabled(false);
    clear();
    if (sizesTravel)
        FData.FileSizes.clear();
    int newSelection = -1;
    for (int i = 0; i < rows.size(); ++i) {
        AddFile(rows[i].Name, rows[i].Checked);
        if (sizesTravel)
            FData.FileSizes.append(rows[i].Size);
        if (rows[i].OriginalIndex == selected)
            newSelection = i;
    }
    setCurrentRow(newSelection);
    setUpdatesEnabled(true);
}
