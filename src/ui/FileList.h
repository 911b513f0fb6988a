#pragma once

#include "check/FileRowsModel.h"

#include <QListView>

#include <functional>

// The file list: a tick box, the file name and a size or progress text per row, and the state
// glyph of a full-ZIP run. It shows the engine's file rows; ticking a row changes them.
class TFileList final : public QListView {
public:
    TFileList(TFileRowsModel& rows, QWidget* parent = nullptr);

    TFileRowsModel& Rows() const { return FRows; }
    int count() const { return FRows.Count(); }
    int currentRow() const { return currentIndex().row(); }
    void setCurrentRow(int row);
    // Where the tick box of a row is drawn (and clicked).
    QRect TickBoxRect(int row) const;

    // Glyph and colour of a full-ZIP state.
    static std::pair<QString, QColor> StateGlyph(TZipState state, bool downloading, uint64_t tick);
    QString RightHandText(int row) const;

    std::function<bool()> BundleTicked;  // the full-ZIP box is visible and ticked
    std::function<bool()> Downloading;

private:
    TFileRowsModel& FRows;
};
