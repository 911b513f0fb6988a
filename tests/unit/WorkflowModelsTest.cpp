/*
 * Tests two list models. TProductListModel keeps its selection on the same item while rows are
 * inserted and removed, and reports each change through OnSelectionChanged. TFileRowsModel holds
 * file rows with tick, size, progress and ZIP-state data, reports only ticks made by the user, and
 * limits ZIP progress redraws to one every 120 ms on the manual clock.
 */
#include "ManualClock.h"
#include "check/FileRowsModel.h"
#include "servers/ProductListModel.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The selection stays on its item while items come and go; removing it selects nothing.
TEST(ProductListModelTest, TheSelectionFollowsItsItem)
{
    TProductListModel products;
    QList<int> reported;
    products.OnSelectionChanged = [&](int index) { reported << index; };
    products.Add(QStringLiteral("A"), ptScript);
    products.Add(QStringLiteral("B"), ptBot);
    EXPECT_EQ(products.Selected(), -1);
    EXPECT_TRUE(products.ProductSelected() == false);
    // Selects B. Inserting the placeholder at 0 then moves the selection to 2 with the item.
    products.Select(1);
    products.Insert(0, QStringLiteral("Select product / script"), ptPlaceholder);
    EXPECT_EQ(products.Selected(), 2);
    EXPECT_EQ(products.SelectedText(), QStringLiteral("B"));
    EXPECT_EQ(products.SelectedTag(), ptBot);
    products.Remove(0);
    EXPECT_EQ(products.Selected(), 1);
    products.Remove(1);
    EXPECT_EQ(products.Selected(), -1);
    // One report per change: the select, the insert's shift, the removal of row 0, and the removal
    // of the selected row itself.
    EXPECT_EQ(reported, (QList<int>{1, 2, 1, -1}));
    // An index past the end reads as a placeholder.
    EXPECT_EQ(products.Tag(5), ptPlaceholder);
    products.Clear();
    products.Add(QStringLiteral("Select product / script"), ptPlaceholder);
    // A list holding only the placeholder counts as empty, and selecting the placeholder is not a
    // product selection.
    EXPECT_TRUE(products.ProductListEmpty());
    products.Select(0);
    EXPECT_FALSE(products.ProductSelected());
}

TEST(FileRowsModelTest, RowsLeaveWithTheirSizesAndUserTicksAreReported)
{
    TFileRowsModel rows;
    QList<int> ticked;
    rows.OnUserTicked = [&](int row) { ticked << row; };
    rows.AppendRows({{QStringLiteral("a.dll"), QStringLiteral("1"), true, 3, 0},
                     {QStringLiteral("B.dll"), QStringLiteral("2"), false, 3, 0},
                     {QStringLiteral("c.dll"), QStringLiteral("3"), true, 3, 0}});
    // Names are matched without regard to case.
    EXPECT_EQ(rows.IndexOf(QStringLiteral("b.DLL")), 1);
    EXPECT_EQ(rows.IndexOf(QStringLiteral("d.dll")), -1);
    EXPECT_TRUE(rows.AnyTicked());

    // SetTicked is the program's own path; setData with CheckStateRole is the user's path, and
    // only that one calls OnUserTicked.
    rows.SetTicked(0, false);
    EXPECT_TRUE(ticked.isEmpty()) << "the program's own changes are not the user's";
    EXPECT_TRUE(rows.setData(rows.index(1), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(ticked, QList<int>{1});
    EXPECT_TRUE(rows.Ticked(1));

    rows.RemoveRow(1);
    // Removing a row removes its size, leaving the sizes of a.dll and c.dll.
    EXPECT_EQ(rows.FileSizes(), (QStringList{"1", "3"}));
    rows.SetFileSizes({QStringLiteral("1")});
    // Row 1 has no size in the one-entry list, so the list keeps its one entry.
    rows.RemoveRow(1);
    EXPECT_EQ(rows.FileSizes(), QStringList{"1"}) << "a shorter size list loses nothing it has not";
    EXPECT_FALSE(rows.index(0).data(TFileRowsModel::ProgressRole).isValid());

    rows.BeginProgress();
    rows.SetProgressText(QStringLiteral("a.dll"), QStringLiteral("Stopped"));
    EXPECT_EQ(rows.index(0).data(TFileRowsModel::ProgressRole).toString(), QStringLiteral("Stopped"));
    // EndProgress drops every progress text.
    rows.EndProgress();
    EXPECT_FALSE(rows.ProgressText(QStringLiteral("a.dll")).has_value());

    EXPECT_FALSE(rows.index(0).data(TFileRowsModel::ZipStateRole).isValid());
    rows.StartZipStates();
    rows.SetZipState(QStringLiteral("a.dll"), zsInstalled);
    EXPECT_EQ(rows.index(0).data(TFileRowsModel::ZipStateRole).toInt(), zsInstalled);
    // ForgetZipStates leaves the model with no ZIP states at all.
    rows.ForgetZipStates();
    EXPECT_FALSE(rows.HasZipStates());
}

// During a full-ZIP run a state change redraws the list at once; progress ticks redraw it only
// once 120 ms have passed since the last redraw, on the program's clock.
TEST(FileRowsModelTest, ZipStatesRedrawAtOnceAndTicksAtMostEvery120Ms)
{
    ScopedManualClock clock;
    TFileRowsModel rows;
    rows.AppendRows({{QStringLiteral("a.dll"), QStringLiteral("1"), true, 3, 0}, {QStringLiteral("b.dll"), QStringLiteral("2"), true, 3, 0}});
    int redraws = 0;
    // Counts only the dataChanged signals that carry ZIP states, that is, the redraws.
    QObject::connect(&rows, &QAbstractItemModel::dataChanged, [&](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
        if (roles.contains(TFileRowsModel::ZipStateRole))
            ++redraws;
    });

    struct TStep {
        const char* Label;
        uint64_t Advance;
        std::function<void()> Act;
        int Redraws;  // after the step, in all
        const char* Active;
    };
    // Advance adds to the clock before each step. A state change also counts as a redraw for the
    // 120 ms limit, so the tick 119 ms after it draws nothing.
    const TStep steps[] = {
        {"a run starts", 0, [&] { rows.StartZipStates(); }, 1, ""},
        {"a tick at once", 0, [&] { rows.ZipTick(); }, 1, ""},
        {"a tick 119 ms later", 119, [&] { rows.ZipTick(); }, 1, ""},
        {"a tick 120 ms later", 1, [&] { rows.ZipTick(); }, 2, ""},
        {"a state change right after", 1, [&] { rows.SetZipState(QStringLiteral("a.dll"), zsProcessing); }, 3, "a.dll"},
        {"another state change", 0, [&] { rows.SetZipState(QStringLiteral("a.dll"), zsExtracted); }, 4, ""},
        {"a tick 119 ms after the change", 119, [&] { rows.ZipTick(); }, 4, ""},
        {"b becomes active", 0, [&] { rows.SetZipState(QStringLiteral("b.dll"), zsProcessing); }, 5, "b.dll"},
        {"a tick 500 ms later", 500, [&] { rows.ZipTick(); }, 6, "b.dll"},
        {"b fails", 0, [&] { rows.SetZipState(QStringLiteral("b.dll"), zsFailed); }, 7, ""},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Label);
        clock.Clock.Advance(step.Advance);
        step.Act();
        EXPECT_EQ(redraws, step.Redraws);
        EXPECT_EQ(rows.ZipActiveFile(), QString::fromLatin1(step.Active));
    }
    EXPECT_EQ(rows.index(1).data(TFileRowsModel::ZipStateRole).toInt(), zsFailed);
    // Leaves a.dll marked as processing, so the next run must clear it.
    rows.SetZipState(QStringLiteral("a.dll"), zsProcessing);
    // StartZipStates sets every row back to waiting and marks no file as active.
    rows.StartZipStates();
    EXPECT_EQ(rows.ZipActiveFile(), QString()) << "a new run starts with no file active";
    EXPECT_EQ(rows.index(0).data(TFileRowsModel::ZipStateRole).toInt(), zsWaiting);
}

}  // namespace
