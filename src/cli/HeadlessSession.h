#pragma once

#include "CommandLine.h"
#include "HeadlessOutput.h"
#include "HeadlessView.h"
#include "downloads/DownloadBatch.h"
#include "servers/ProductIdentity.h"
#include "shell/LocalSettingsUnit.h"
#include "shell/WorkflowState.h"

#include <QJsonObject>
#include <QString>

#include <memory>

class TWorkflowLock;

// Everything a command of the headless program works with, set up as the window sets itself up:
// the installation beside the executable (its settings file, its deployment.xml, the download
// folders and ignore lists in the settings), the diagnostics log, the server table, the interface
// language, and the workflows' shared state with this program as their view.
class THeadlessSession final {
public:
    THeadlessSession(const THeadlessRequest& request, THeadlessOutput& output);
    THeadlessSession(const THeadlessSession&) = delete;
    THeadlessSession& operator=(const THeadlessSession&) = delete;

    // The installation, deployment, servers and settings. Raises with the user's text.
    void Open();

    // Waits for the one-workflow-at-a-time lock as long as --wait allows; heDone once it is held
    // (and the settings are read again), else the exit code, reported.
    int TakeWorkflowLock(TWorkflowLock& lock);
    // The stored server choice or --server, as the window applies it at start-up.
    void SelectServers();
    // Loads the product list and selects the product the command line names; heDone, or the exit
    // code, reported (near names for a name that matches nothing).
    int SelectProduct();
    QString ProductItem() const { return FState.Products.SelectedText(); }
    TProductTag ProductTag() const { return FState.Products.SelectedTag(); }
    // Runs the check of the selected product; its result.
    bool CheckProduct();
    // A file row's fields for the JSON events: name, size text and whether it is ignored.
    QJsonObject RowFields(int row) const;

    // Ctrl-C or SIGTERM arrived.
    bool Interrupted() const;
    // The command's last event: its result word and exit code (and the fields given).
    int Finish(int exitCode, const QString& result, QJsonObject fields = {});

    const THeadlessRequest& Request() const { return FRequest; }
    THeadlessOutput& Output() { return FOut; }
    THeadlessView& View() { return FView; }
    TWorkflowState& State() { return FState; }
    TLocalSettings& Config() { return *FConfig; }
    TDownloadBatch& Batch() { return FBatch; }
    const QString& UpdaterFolder() const { return FUpdaterFolder; }

private:
    const THeadlessRequest& FRequest;
    THeadlessOutput& FOut;
    QString FUpdaterFolder;
    std::unique_ptr<TLocalSettings> FConfig;
    TWorkflowState FState;
    THeadlessView FView;
    TDownloadBatch FBatch;
};

// The folder of the installation: the headless program's own, links resolved, which is the
// updater's when it is installed beside it.
QString HeadlessUpdaterFolder();
