#pragma once

#include <QString>

#include <pugixml.hpp>

class TWorkflowView;
struct TWorkflowState;

// The product language, "|", the product's folder (with its trailing separator), "|", the
// product's name: the key of the "TrackedProducts" settings and of the update marks.
QString TrackedProductKey(const TWorkflowState& state, const QString& itemText);

// The update state of the products: whether each has an update available, and which products the
// user has checked or start-up found installed.
class TTrackedProducts final {
public:
    enum TKind { tkScript, tkBot };

    TTrackedProducts(TWorkflowState& state, TWorkflowView& view) : FState(state), FView(view) {}

    // Stores a check's answer for the selected product (when a product is selected) and tracks it.
    void RecordProductState(bool updateAvailable);
    // Marks every listed product that is installed and outdated; tracks every installed one.
    // Failures are logged, never shown.
    void StartupProductScan();
    // The start-up test of one product of a manifest.
    void QuickProductStatus(const pugi::xml_node& product, const QString& name, TKind kind);

private:
    void ScriptsPass();
    void BotPass();

    TWorkflowState& FState;
    TWorkflowView& FView;
};
