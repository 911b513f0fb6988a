/*
 * Keeps the selector items in a list and the selection as a separate index. It emits Qt's model
 * signals around each change so attached views update. Every mutation works out the new selection
 * from its value before the change and reports it through SetSelected. SetSelected calls
 * OnSelectionChanged only when the index really differs.
 */
#include "ProductListModel.h"

#include <algorithm>

int TProductListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: only the invisible root has rows.
    return parent.isValid() ? 0 : Count();
}

QVariant TProductListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= Count())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return FItems[index.row()].Text;
    if (role == Qt::UserRole)
        return static_cast<int>(FItems[index.row()].Tag);
    return {};
}

QString TProductListModel::Text(int index) const
{
    return index >= 0 && index < Count() ? FItems[index].Text : QString();
}

TProductTag TProductListModel::Tag(int index) const
{
    return index >= 0 && index < Count() ? FItems[index].Tag : ptPlaceholder;
}

int TProductListModel::IndexOf(const QString& text) const
{
    for (int i = 0; i < Count(); ++i) {
        if (FItems[i].Text == text)
            return i;
    }
    return -1;
}

void TProductListModel::Clear()
{
    beginResetModel();
    FItems.clear();
    endResetModel();
    SetSelected(-1);
}

void TProductListModel::Add(const QString& text, TProductTag tag)
{
    Insert(Count(), text, tag);
}

void TProductListModel::Insert(int index, const QString& text, TProductTag tag)
{
    // Out-of-range positions are clamped, so Insert(99, ...) on three items appends at 3.
    index = std::clamp(index, 0, Count());
    // A view may move the selection itself while the rows change; the result is set from before.
    const int selected = FSelected;
    beginInsertRows(QModelIndex(), index, index);
    FItems.insert(index, {text, tag});
    endInsertRows();
    // Example: with item 2 selected, inserting at 0 or 2 moves the selection to 3; inserting at 3
    // leaves it at 2.
    SetSelected(selected >= index ? selected + 1 : selected);
}

void TProductListModel::Remove(int index)
{
    if (index < 0 || index >= Count())
        return;
    const int selected = FSelected;
    beginRemoveRows(QModelIndex(), index, index);
    FItems.removeAt(index);
    endRemoveRows();
    // Example: with item 4 selected, removing 1 gives 3, removing 4 gives -1, and removing 5 keeps
    // 4.
    SetSelected(selected == index ? -1 : selected > index ? selected - 1 : selected);
}

void TProductListModel::SetText(int index, const QString& text)
{
    if (index < 0 || index >= Count())
        return;
    FItems[index].Text = text;
    emit dataChanged(this->index(index), this->index(index));
}

void TProductListModel::Select(int index)
{
    SetSelected(index >= 0 && index < Count() ? index : -1);
}

bool TProductListModel::ProductSelected() const
{
    return FSelected >= 0 && Tag(FSelected) != ptPlaceholder;
}

bool TProductListModel::ProductListEmpty() const
{
    return std::all_of(FItems.cbegin(), FItems.cend(), [](const TItem& item) { return item.Tag == ptPlaceholder; });
}

void TProductListModel::SetSelected(int index)
{
    // The early return keeps the callback silent for changes that change nothing, such as Clear
    // when nothing was selected.
    if (FSelected == index)
        return;
    FSelected = index;
    if (OnSelectionChanged)
        OnSelectionChanged(index);
}
