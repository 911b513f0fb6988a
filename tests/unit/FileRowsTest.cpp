/*
 * Tests how file rows are ranked and sorted. ExtensionRank gives .bin 0, .dll 1, .db3 2 and
 * anything else 3, ignoring case. SortFileRowList orders TFileRow items by rank and then by name,
 * and returns whether anything moved.
 */
#include "check/FileRows.h"

#include <gtest/gtest.h>

namespace {

TEST(FileRowsTest, ExtensionRankByTheLastPartOfTheName)
{
    // Only the text after the last dot of the last path part counts. A dot in a folder name (with
    // / or \), a second extension or a trailing dot gives rank 3, while ".dll" alone is still a
    // library.
    const struct {
        const char* Name;
        int Rank;
    } cases[] = {
        {"maps.bin", 0},       {"X.BIN", 0},       {"engine.dll", 1},      {"data/items.DB3", 2},
        {"readme.txt", 3},     {"Makefile", 3},    {"dir.dll/readme", 3},  {"dir.bin\\notes", 3},
        {"archive.bin.zip", 3}, {".dll", 1},       {"a.dll.", 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtensionRank(QString::fromLatin1(c.Name)), c.Rank) << c.Name;
}

// Binaries, libraries, databases, the rest; by name without regard to case; equal names keep their
// order. Sizes and ticks travel with their rows.
TEST(FileRowsTest, SortsByRankThenNameAndKeepsEqualNamesInOrder)
{
    QList<TFileRow> rows;
    const char* names[] = {"b.txt", "A.dll", "c.bin", "a.db3", "B.TXT"};
    // Row i gets size i+1 and is checked unless it is the fourth (a.db3), so the loop below can
    // see that each field moved with its name.
    for (int i = 0; i < 5; ++i)
        rows.append({QString::fromLatin1(names[i]), QString::number(i + 1), i != 3});
    EXPECT_TRUE(SortFileRowList(rows));
    QStringList order, sizes, original;
    for (const TFileRow& row : rows) {
        order << row.Name;
        sizes << row.Size;
        original << QString::number(row.OriginalIndex);
        EXPECT_EQ(row.Checked, row.Name != QLatin1String("a.db3")) << row.Name.toStdString();
        EXPECT_EQ(row.Rank, ExtensionRank(row.Name));
    }
    EXPECT_EQ(order, (QStringList{"c.bin", "A.dll", "a.db3", "b.txt", "B.TXT"}));
    EXPECT_EQ(sizes, (QStringList{"3", "2", "4", "1", "5"}));
    // OriginalIndex holds each row's position before sorting. b.txt and B.TXT compare equal and
    // stay in their order, 0 then 4, so the sort is stable.
    EXPECT_EQ(original, (QStringList{"2", "1", "3", "0", "4"}));

    // False for a list already in order and for an empty list.
    EXPECT_FALSE(SortFileRowList(rows)) << "sorted rows do not move";
    QList<TFileRow> none;
    EXPECT_FALSE(SortFileRowList(none));
}

}  // namespace
