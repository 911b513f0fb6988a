#pragma once

#include "servers/ProductIdentity.h"
#include "servers/ProductListModel.h"

#include <QComboBox>

#include <functional>

// The product selector: rows with a logo, the product's name and, in the opened list, an
// "Update available" badge for products with pending files. It shows the engine's product list;
// its current item and the list's selected item are kept the same.
class TProductSelector final : public QComboBox {
public:
    TProductSelector(TProductListModel& products, QWidget* parent = nullptr);
    TProductListModel& Products() const { return FProducts; }

    void AddProduct(const QString& text, TProductTag tag);
    void InsertProduct(int index, const QString& text, TProductTag tag);
    // The item's tag; ptPlaceholder outside the list.
    TProductTag TagAt(int index) const;
    // Whether a product has pending files (by item text).
    std::function<bool(const QString&)> UpdateFlagOf;
    // Runs after the opened list has closed.
    std::function<void()> OnCloseUp;
    // Width the opened list gets: the widest row with its logo and badge, at most the screen's.
    int DropDownWidth() const;
    QString TextBeforeDropDown() const { return FProductBeforeDropDown; }

    void showPopup() override;
    void hidePopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TProductListModel& FProducts;
    QString FProductBeforeDropDown;
    bool FPopupOpen = false;
};

// Draws one product row; shared by the opened list and the edit field.
void DrawProductRow(QPainter& painter, const QRect& rect, const QString& text, TProductTag tag, bool updateFlag, bool droppedDown,
                    bool selected, bool editField, const QFont& font);
