#pragma once

#include "check/FileRows.h"

#include <QListWidget>
#include <QMap>
#include <QStringList>

#include <functional>
#include <optional>

// What the file list draws besides the row names, owned by the window.
struct TFileListData {
    QStringList FileSizes;                    // bytes in decimal, in row order; may be shorter
    QMap<QString, QString> FileProgress;      // file name -> progress text, during a batch
    std::optional<QMap<QString, TZipState>> ZipStates;  // file name -> state, during a full-ZIP run
    std::function<bool()> BundleTicked;       // the full-ZIP box is visible and ticked
    std::function<bool()> Downloading;
};

// The file list: a tick box, the file name and a size or progress text per row, and the state
// glyph of a full-ZIP run.
class TFileList final : public QListWidget {
public:
    explicit TFileList(TFileListData& fileData, QWidget* parent = nullptr);

    void AddFile(const QString& name, bool checked);
    bool IsChecked(int row) const;
    bool AnyChecked() const;
    // Orders the rows (sizes travel with them when there is one per row); keeps the selection.
    void SortFileRows();
    // Glyph and colour of a full-ZIP state.
    static std::pair<QString, QColor> StateGlyph(TZipState state, bool downloading, uint64_t tick);
    QString RightHandText(int row) const;

private:
    TFileListData& FData;
};
