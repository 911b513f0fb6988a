#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The state of a file row during a full-ZIP run; the file list draws it as a glyph.
enum TZipState : int {
    zsWaiting = 0,
    zsProcessing = 1,
    zsExtracted = 2,  // extracted and verified
    zsInstalled = 3,  // installed into the product folder
    zsFailed = 4,
};

// The order of the file list: binaries, libraries, databases, then the rest, each by name.
int ExtensionRank(const QString& fileName);

struct TFileRow {
    QString Name;
    QString Size;
    bool Checked = false;
    int Rank = 3;
    int OriginalIndex = 0;
};

// Sorts rows by rank, then name ignoring case, then original position (a total, stable order).
// Returns whether any row moved.
bool SortFileRowList(QList<TFileRow>& rows);
