/*
 * Builds the shared workflow state from the default deployment and the executable's folder.
 */
#include "WorkflowState.h"

#include "servers/ProductFolders.h"

#include <QCoreApplication>

TWorkflowState::TWorkflowState()
    : Deployment(DefaultDeploymentConfig()), UpdaterFolder(QCoreApplication::applicationDirPath())
{
    // The lambda reads the signing keys and Config each time it is called, so a store set after
    // construction is seen.
    Manifests.SetTrustSource([this] { return TManifestTrust{Deployment.SigningKeys, Config}; });
}

QString TWorkflowState::ProductDownloadFolder(const QString& itemText) const
{
    return ::ProductDownloadFolder(Config, UpdaterFolder, itemText);
}
