#pragma once

#include <QString>

#include <pugixml.hpp>

class TWorkflowView;
struct TWorkflowState;

// Fetches a script product as its one full ZIP archive; true on success. The download workflow
// hands a product over here when the user ticked "Full ZIP (all files)".
bool RunProductBundle(TWorkflowState& state, TWorkflowView& view, const pugi::xml_node& product, const QString& productName);
