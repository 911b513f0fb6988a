/*
 * Ranks file names by extension and sorts rows by rank, then case-insensitive name, then earlier
 * position. SortFileRowList overwrites each row's Rank and OriginalIndex before sorting, so any
 * values the caller set are ignored.
 */
#include "FileRows.h"

#include <algorithm>

int ExtensionRank(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // The dot must come after the last slash or backslash, so "a.d/file" has no extension and
    // ranks 3.
    const qsizetype separator = std::max(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'));
    const QString extension = dot > separator ? fileName.mid(dot).toLower() : QString();
    if (extension == QLatin1String(".bin"))
        return 0;
    if (extension == QLatin1String(".dll"))
        return 1;
    if (extension == QLatin1String(".db3"))
        return 2;
    return 3;
}

bool SortFileRowList(QList<TFileRow>& rows)
{
    for (qsizetype i = 0; i < rows.size(); ++i) {
        rows[i].Rank = ExtensionRank(rows[i].Name);
        rows[i].OriginalIndex = static_cast<int>(i);
    }
    std::sort(rows.begin(), rows.end(), [](const TFileRow& a, const TFileRow& b) {
        if (a.Rank != b.Rank)
            return a.Rank < b.Rank;
        if (const int byName = a.Name.compare(b.Name, Qt::CaseInsensitive); byName != 0)
            return byName < 0;
        return a.OriginalIndex < b.OriginalIndex;
    });
    // After the sort, each row's OriginalIndex still holds its old position, so any mismatch means
    // a row moved.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].OriginalIndex != i)
            return true;
    }
    return false;
}
