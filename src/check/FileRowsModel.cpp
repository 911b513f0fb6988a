/*
 * A flat list model over FRows, whose rows carry only a name and a tick, with size texts held in
 * the parallel FFileSizes list, which may be shorter than the rows. Progress texts and full-ZIP
 * states live in optional maps keyed by file name, so data() finds them through the row's name and
 * returns nothing while a map is absent. Setters that touch many rows call RowsChanged, which
 * signals the whole range for one role. SortFileRows reorders rows in place and remaps persistent
 * indexes instead of resetting the model.
 */
#include "FileRowsModel.h"

#include "platform/Clock.h"

#include <algorithm>

int TFileRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Count();
}

QVariant TFileRowsModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    if (!index.isValid() || row < 0 || row >= Count())
        return {};
    const QString& name = FRows[row].Name;
    switch (role) {
    case Qt::DisplayRole:
        return name;
    case Qt::CheckStateRole:
        return FRows[row].Checked ? Qt::Checked : Qt::Unchecked;
    case SizeRole:
        // Rows past the end of a shorter size list get no size.
        return row < FFileSizes.size() ? QVariant(FFileSizes[row]) : QVariant();
    case ProgressRole:
        if (const std::optional<QString> text = ProgressText(name))
            return *text;
        return {};
    case ZipStateRole:
        // A name missing from the map draws as waiting; outside a full-ZIP run the role gives
        // nothing.
        return FZipStates ? QVariant(static_cast<int>(FZipStates->value(name, zsWaiting))) : QVariant();
    default:
        return {};
    }
}

bool TFileRowsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const int row = index.row();
    if (role != Qt::CheckStateRole || !index.isValid() || row < 0 || row >= Count())
        return false;
    const bool ticked = value.toInt() == Qt::Checked;
    // An unchanged tick reports success without a signal or a callback; a real change emits
    // dataChanged through SetTicked before OnUserTicked runs.
    if (FRows[row].Checked == ticked)
        return true;
    SetTicked(row, ticked);
    if (OnUserTicked)
        OnUserTicked(row);
    return true;
}

Qt::ItemFlags TFileRowsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

void TFileRowsModel::SetTicked(int row, bool ticked)
{
    // Out-of-range rows and unchanged ticks are ignored, so views get no needless dataChanged.
    if (row < 0 || row >= Count() || FRows[row].Checked == ticked)
        return;
    FRows[row].Checked = ticked;
    const QModelIndex at = index(row);
    emit dataChanged(at, at, {Qt::CheckStateRole});
}

bool TFileRowsModel::AnyTicked() const
{
    return std::any_of(FRows.cbegin(), FRows.cend(), [](const TFileRow& row) { return row.Checked; });
}

int TFileRowsModel::IndexOf(const QString& name) const
{
    for (int row = 0; row < Count(); ++row) {
        if (FRows[row].Name.compare(name, Qt::CaseInsensitive) == 0)
            return row;
    }
    return -1;
}

void TFileRowsModel::Clear()
{
    beginResetModel();
    FRows.clear();
    FFileSizes.clear();
    endResetModel();
}

void TFileRowsModel::AppendRows(const QList<TFileRow>& rows)
{
    if (rows.isEmpty())
        return;
    // The last row is inclusive: appending 3 rows to 5 inserts rows 5 to 7.
    beginInsertRows(QModelIndex(), Count(), Count() + static_cast<int>(rows.size()) - 1);
    for (const TFileRow& row : rows) {
        FRows.append({row.Name, QString(), row.Checked, 3, 0});
        FFileSizes.append(row.Size);
    }
    endInsertRows();
}

void TFileRowsModel::RemoveRow(int row)
{
    if (row < 0 || row >= Count())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    FRows.removeAt(row);
    if (row < FFileSizes.size())
        FFileSizes.removeAt(row);
    endRemoveRows();
}

void TFileRowsModel::SortFileRows()
{
    if (Count() < 2)
        return;
    // Sizes move with their rows only when there is exactly one per row; otherwise the size list
    // keeps its order.
    const bool sizesTravel = FFileSizes.size() == Count();
    QList<TFileRow> rows = FRows;
    for (int i = 0; i < Count(); ++i)
        rows[i].Size = sizesTravel ? FFileSizes[i] : QString();
    if (!SortFileRowList(rows))
        return;
    emit layoutAboutToBeChanged();
    // Persistent indexes are captured after layoutAboutToBeChanged and remapped before
    // layoutChanged, the order Qt's layout change requires.
    const QModelIndexList before = persistentIndexList();
    // Maps an old row to its new one: if old row 4 sorted to position 1, newRowOf[4] is 1.
    QList<int> newRowOf(Count());
    for (int i = 0; i < Count(); ++i)
        newRowOf[rows[i].OriginalIndex] = i;
    for (int i = 0; i < Count(); ++i) {
        FRows[i] = {rows[i].Name, QString(), rows[i].Checked, 3, 0};
        if (sizesTravel)
            FFileSizes[i] = rows[i].Size;
    }
    QModelIndexList after;
    for (const QModelIndex& old : before)
        after << index(newRowOf.value(old.row(), old.row()));
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void TFileRowsModel::SetFileSizes(const QStringList& sizes)
{
    FFileSizes = sizes;
    RowsChanged(SizeRole);
}

void TFileRowsModel::BeginProgress()
{
    FProgress.emplace();
    RowsChanged(ProgressRole);
}

void TFileRowsModel::EndProgress()
{
    FProgress.reset();
    RowsChanged(ProgressRole);
}

void TFileRowsModel::SetProgressText(const QString& name, const QString& text)
{
    // Texts given outside a download run are dropped; views see new texts only after
    // ProgressChanged.
    if (FProgress)
        FProgress->insert(name, text);
}

std::optional<QString> TFileRowsModel::ProgressText(const QString& name) const
{
    if (!FProgress)
        return std::nullopt;
    const auto found = FProgress->constFind(name);
    return found == FProgress->constEnd() ? std::nullopt : std::optional<QString>(*found);
}

void TFileRowsModel::ProgressChanged()
{
    RowsChanged(ProgressRole);
}

void TFileRowsModel::StartZipStates()
{
    FZipStates.emplace();
    for (const TFileRow& row : FRows)
        FZipStates->insert(row.Name, zsWaiting);
    FZipActiveFile.clear();
    RepaintZipStates();
}

void TFileRowsModel::SetZipState(const QString& name, TZipState state)
{
    // A state set before StartZipStates creates the map; other names then read as waiting.
    if (!FZipStates)
        FZipStates.emplace();
    FZipStates->insert(name, state);
    // Any state other than processing clears the active file, even when set on a file that was not
    // the active one.
    if (state == zsProcessing)
        FZipActiveFile = name;
    else
        FZipActiveFile.clear();
    RepaintZipStates();
}

void TFileRowsModel::ZipTick()
{
    // With the 120 ms interval, a tick at 1000 after a redraw at 900 does nothing, and one at 1020
    // redraws.
    if (TickMs() - FZipPaintTick >= ZipRepaintIntervalMs)
        RepaintZipStates();
}

void TFileRowsModel::RepaintZipStates()
{
    FZipPaintTick = TickMs();
    RowsChanged(ZipStateRole);
}

TZipState TFileRowsModel::ZipState(const QString& name) const
{
    return FZipStates ? FZipStates->value(name, zsWaiting) : zsWaiting;
}

void TFileRowsModel::ForgetZipStates()
{
    if (!FZipStates)
        return;
    FZipStates.reset();
    FZipActiveFile.clear();
    RowsChanged(ZipStateRole);
}

void TFileRowsModel::RowsChanged(int role)
{
    // An empty list has no valid index range, so nothing is signalled.
    if (Count() > 0)
        emit dataChanged(index(0), index(Count() - 1), {role});
}
