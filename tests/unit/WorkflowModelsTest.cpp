#include "check/FileRowsModel.h"
#include "servers/ProductListModel.h"

#include <gtest/gtest.h>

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
    products.Select(1);
    products.Insert(0, QStringLiteral("Select product / script"), ptPlaceholder);
    EXPECT_EQ(products.Selected(), 2);
    EXPECT_EQ(products.SelectedText(), QStringLiteral("B"));
    EXPECT_EQ(products.SelectedTag(), ptBot);
    products.Remove(0);
    EXPECT_EQ(products.Selected(), 1);
    products.Remove(1);
    EXPECT_EQ(products.Selected(), -1);
    EXPECT_EQ(reported, (QList<int>{1, 2, 1, -1}));
    EXPECT_EQ(products.Tag(5), ptPlaceholder);
    products.Clear();
    products.Add(QStringLiteral("Select product / script"), ptPlaceholder);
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
    EXPECT_EQ(rows.IndexOf(QStringLiteral("b.DLL")), 1);
    EXPECT_EQ(rows.IndexOf(QStringLiteral("d.dll")), -1);
    EXPECT_TRUE(rows.AnyTicked());

    rows.SetTicked(0, false);
    EXPECT_TRUE(ticked.isEmpty()) << "the program's own changes are not the user's";
    EXPECT_TRUE(rows.setData(rows.index(1), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(ticked, QList<int>{1});
    EXPECT_TRUE(rows.Ticked(1));

    rows.RemoveRow(1);
    EXPECT_EQ(rows.FileSizes(), (QStringList{"1", "3"}));
    rows.SetFileSizes({QStringLiteral("1")});
    rows.RemoveRow(1);
    EXPECT_EQ(rows.FileSizes(), QStringList{"1"}) << "a shorter size list loses nothing it has not";
    EXPECT_FALSE(rows.index(0).data(TFileRowsModel::ProgressRole).isValid());

    rows.BeginProgress();
    rows.SetProgressText(QStringLiteral("a.dll"), QStringLiteral("Stopped"));
    EXPECT_EQ(rows.index(0).data(TFileRowsModel::ProgressRole).toString(), QStringLiteral("Stopped"));
    rows.EndProgress();
    EXPECT_FALSE(rows.ProgressText(QStringLiteral("a.dll")).has_value());

    EXPECT_FALSE(rows.index(0).data(TFileRowsModel::ZipStateRole).isValid());
    rows.StartZipStates();
    rows.SetZipState(QStringLiteral("a.dll"), zsInstalled);
    EXPECT_EQ(rows.index(0).data(TFileRowsModel::ZipStateRole).toInt(), zsInstalled);
    rows.ForgetZipStates();
    EXPECT_FALSE(rows.HasZipStates());
}

}  // namespace
