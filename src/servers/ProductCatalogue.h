#pragma once

#include <QString>

class TWorkflowView;
struct TWorkflowState;

// The products the selector offers: the bot product when the bot manifest lists it, then the
// script products of the product language in the order of the scripts manifest.
class TProductCatalogue final {
public:
    TProductCatalogue(TWorkflowState& state, TWorkflowView& view) : FState(state), FView(view) {}

    // Refills the product list (without its header) from the two manifests; a manifest that
    // cannot be read leaves its products out and says so on the status line.
    void LoadProductList(const QString& language);
    // Puts the header item at the top and selects it.
    void InsertHeader();
    // Reloads the list and puts the header back, also when loading fails.
    void RefreshProductList();

private:
    TWorkflowState& FState;
    TWorkflowView& FView;
};
