#pragma once

#include "FileRows.h"

#include <QAbstractListModel>
#include <QMap>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

// The file list of the selected product as engine data: one row per outdated file (its name and
// tick), the size texts in row order, and while a download runs the progress text of each file,
// during a full-ZIP run the state of each file. A window draws it; a terminal prints it.
class TFileRowsModel final : public QAbstractListModel {
public:
    enum TRole : int {
        SizeRole = Qt::UserRole + 1,  // the size text, or nothing when the size list is shorter
        ProgressRole,                 // the progress text, or nothing
        ZipStateRole,                 // the full-ZIP state, or nothing outside a full-ZIP run
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // A tick changed by the user through a view; reported through OnUserTicked.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    int Count() const { return static_cast<int>(FRows.size()); }
    QString Name(int row) const { return FRows.value(row).Name; }
    bool Ticked(int row) const { return row >= 0 && row < Count() && FRows[row].Checked; }
    void SetTicked(int row, bool ticked);
    bool AnyTicked() const;
    // The row with this name, ignoring case; -1 when there is none.
    int IndexOf(const QString& name) const;

    // Empties the rows and the size list.
    void Clear();
    // Appends rows in one step; each brings its size text.
    void AppendRows(const QList<TFileRow>& rows);
    // Removes a row and the size text at its index, when the size list is that long.
    void RemoveRow(int row);
    // Orders the rows by kind, then name (sizes travel only when there is one per row). Views keep
    // their selection on the same row.
    void SortFileRows();

    const QStringList& FileSizes() const { return FFileSizes; }
    void SetFileSizes(const QStringList& sizes);

    // Progress texts exist only while a download runs.
    bool HasProgress() const { return FProgress.has_value(); }
    void BeginProgress();
    void EndProgress();
    void SetProgressText(const QString& name, const QString& text);
    std::optional<QString> ProgressText(const QString& name) const;
    // Views redraw the progress texts (once per poll of a download run).
    void ProgressChanged();

    // Full-ZIP states exist from the start of a full-ZIP run until the product changes.
    bool HasZipStates() const { return FZipStates.has_value(); }
    // Every row waiting (state 0), no file active.
    void StartZipStates();
    // A file's new state; the file in state 1 becomes the active one, any other state ends it.
    // Views redraw at once.
    void SetZipState(const QString& name, TZipState state);
    TZipState ZipState(const QString& name) const;
    // The file in state 1, or nothing.
    const QString& ZipActiveFile() const { return FZipActiveFile; }
    // A progress tick of a full-ZIP run: views redraw the states (the active one blinks), but
    // only when ZipRepaintIntervalMs have passed since the last redraw.
    void ZipTick();
    // Views redraw the states now (the run ended, so the active glyph stops blinking).
    void RepaintZipStates();
    void ForgetZipStates();

    static constexpr uint64_t ZipRepaintIntervalMs = 120;

    // The user ticked or unticked a row.
    std::function<void(int row)> OnUserTicked;

private:
    void RowsChanged(int role);

    QList<TFileRow> FRows;  // Name and Checked
    QStringList FFileSizes;
    std::optional<QMap<QString, QString>> FProgress;
    std::optional<QMap<QString, TZipState>> FZipStates;
    QString FZipActiveFile;
    uint64_t FZipPaintTick = 0;  // the clock's tick of the last redraw of the states
};
