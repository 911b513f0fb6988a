#pragma once

#include "ProductIdentity.h"

#include <QAbstractListModel>

#include <functional>

// The product selector's items as engine data: the text of each item (a product's name, or the
// header "Select product / script"), its tag, and which item is selected. A window's combo box
// shows it; a terminal prints it.
class TProductListModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The text as display role, the tag as Qt::UserRole.
    QVariant data(const QModelIndex& index, int role) const override;

    int Count() const { return static_cast<int>(FItems.size()); }
    QString Text(int index) const;
    // ptPlaceholder outside the list.
    TProductTag Tag(int index) const;
    // The item with exactly this text; -1 when there is none.
    int IndexOf(const QString& text) const;

    // Empties the list; nothing is selected afterwards.
    void Clear();
    void Add(const QString& text, TProductTag tag);
    // The selection stays on its item.
    void Insert(int index, const QString& text, TProductTag tag);
    // Removing the selected item leaves nothing selected.
    void Remove(int index);
    void SetText(int index, const QString& text);

    int Selected() const { return FSelected; }
    // -1 selects nothing.
    void Select(int index);
    QString SelectedText() const { return Text(FSelected); }
    TProductTag SelectedTag() const { return Tag(FSelected); }
    // An item is selected and it is a product, not the header.
    bool ProductSelected() const;
    // Every item is the header (or there is none).
    bool ProductListEmpty() const;

    // Called after the selected item changed, with its index.
    std::function<void(int index)> OnSelectionChanged;

private:
    struct TItem {
        QString Text;
        TProductTag Tag;
    };
    void SetSelected(int index);

    QList<TItem> FItems;
    int FSelected = -1;
};
