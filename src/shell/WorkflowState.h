#pragma once

#include "DeploymentConfig.h"
#include "check/FileRowsModel.h"
#include "servers/ManifestFetcher.h"
#include "servers/ProductIdentity.h"
#include "servers/ProductListModel.h"

#include <QHash>
#include <QString>

#include <cstdint>

class TLocalSettings;

// The data the check, catalogue and download workflows share, owned by their front end (the main
// window, or a program without one) for as long as it lives. GUI thread only.
struct TWorkflowState {
    TWorkflowState();
    TWorkflowState(const TWorkflowState&) = delete;
    TWorkflowState& operator=(const TWorkflowState&) = delete;

    // The settings store; owned by the front end, set before any workflow runs.
    TLocalSettings* Config = nullptr;
    TDeploymentConfig Deployment;
    // The updater's own folder: the default product folder and the second home of the website
    // shortcuts.
    QString UpdaterFolder;
    QString LangId = QString::fromLatin1(ProductLanguage);

    TManifestFetcher Manifests;
    TProductListModel Products;
    TFileRowsModel Files;
    // Tracked-product key -> the product has an update available.
    QHash<QString, bool> ProductUpdates;
    // The selected product's full ZIP: archive size and file count.
    int64_t BundleBytes = 0;
    int BundleFileCount = 0;
    // The last bot check read the bot manifest and found the bot project.
    bool BotCheckSucceeded = false;

    QString ProductDownloadFolder(const QString& itemText) const;
    // The deployment pins signing keys: manifests are signed, so their SHA-256 values count.
    bool SignaturesRequired() const { return !Deployment.SigningKeys.isEmpty(); }
    // A manifest's SHA-256 value where a signature makes it trustworthy, else empty (not checked).
    QString TrustedSha256(const QString& sha256) const { return SignaturesRequired() ? sha256 : QString(); }
};
