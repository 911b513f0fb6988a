#include "BundleHandOff.h"

#include "shell/UiLanguages.h"
#include "shell/WorkflowView.h"

// The full-ZIP run is not part of this build yet: the user is told, as for a product without an
// archive, and keeps the per-file download.
bool RunProductBundle(TWorkflowState&, TWorkflowView& view, const pugi::xml_node&, const QString&)
{
    view.ShowErrorStatus(Translate(QStringLiteral("Full ZIP download failed")), QString());
    view.ShowMessage(vmError, Translate(QStringLiteral("Full ZIP is not available yet. Uncheck Full ZIP to download individual files.")));
    return false;
}
