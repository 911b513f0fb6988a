#pragma once

#include <QString>

class TWorkflowView;
struct TWorkflowState;

// Whether the bot executable on disk differs from its entry in the bot executable manifest; false
// when that manifest or the entry cannot be had.
bool BotExecutableOutdated(TWorkflowState& state, const QString& language);

// The check of one product against its manifest: the outdated files become the file rows, ticked
// unless the user chose to ignore them, and the product's update mark follows.
class TCheckWorkflow final {
public:
    TCheckWorkflow(TWorkflowState& state, TWorkflowView& view) : FState(state), FView(view) {}

    // True when at least one outdated file is ticked. Raises when a local file cannot be read.
    bool CheckScriptProduct(const QString& language, const QString& productName);
    bool CheckBotProduct(const QString& language, const QString& productName);

private:
    void BeginCheck();
    void ShowCheckError();

    TWorkflowState& FState;
    TWorkflowView& FView;
};
