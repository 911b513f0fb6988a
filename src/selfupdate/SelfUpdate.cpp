#include "SelfUpdate.h"

#include "SelfUpdateFolder.h"
#include "SelfUpdateView.h"
#include "downloads/DownloadStopped.h"
#include "platform/AppLifetime.h"
#include "platform/Exceptions.h"
#include "platform/PrivateCacheFolder.h"
#include "servers/Manifests.h"
#include "servers/ServerTable.h"
#include "shell/Diagnostics.h"
#include "shell/UiLanguages.h"
#include "shell/WorkflowLock.h"
#include "shell/WorkflowState.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <pugixml.hpp>

#include <optional>

namespace {

// The helper is a program of its own: started by its path with the arguments as a list, never
// through a shell, in the private folder.
qint64 StartHelper(const QString& helper, const QStringList& arguments, const QString& folder)
{
    if (!QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw Exception(Translate(QStringLiteral("The update helper cannot be made executable.")));
    QProcess process;
    process.setProgram(helper);
    process.setArguments(arguments);
    process.setWorkingDirectory(folder);
    qint64 processId = 0;
    if (!process.startDetached(&processId))
        throw Exception(process.errorString());
    return processId;
}

}  // namespace

TSelfUpdateSetup ThisProcessSelfUpdate(const QString& runningExecutable)
{
    return {runningExecutable, QCoreApplication::applicationPid(), CurrentLanguage(), QString()};
}

TSelfUpdate::TSelfUpdate(TWorkflowState& state, TSelfUpdateView& view, TSelfUpdateSetup setup)
    : FState(state), FView(view), FSetup(std::move(setup))
{
}

std::optional<TSelfUpdateEntries> TSelfUpdate::DetectSelfUpdate()
{
    const QString text = FState.Manifests.FetchManifest(Servers().GroupHost(sgScripts), QString::fromLatin1(ManifestPaths::Scripts));
    if (text.isEmpty())
        return std::nullopt;
    pugi::xml_document document;
    ParseManifest(text, document);
    const std::optional<TSelfUpdateEntries> entries = ReadSelfUpdateEntries(document);
    if (!entries || !SelfUpdateNeeded(entries->Updater, FSetup.RunningExecutable))
        return std::nullopt;
    return entries;
}

void TSelfUpdate::CheckForSelfUpdate()
{
    if (FView.SelfUpdateActive())
        return;
    try {
        if (const std::optional<TSelfUpdateEntries> entries = DetectSelfUpdate()) {
            LogDiagnostics(QStringLiteral("self-update offered: the published updater has checksum ") + entries->Updater.Hash);
            FView.ShowOffer();
            if (FView.WaitForChoice() == scDownload && !ApplicationTerminating())
                DownloadAndHandOver(*entries);
            else
                LogDiagnostics(QStringLiteral("self-update cancelled"));
        }
    } catch (const EDownloadStopped&) {
        LogDiagnostics(QStringLiteral("self-update cancelled during the download"));
    } catch (const std::exception&) {
        const QString message = FailureMessage();
        LogDiagnostics(QStringLiteral("self-update failed: ") + message);
        FView.ShowFailure(message);
    }
    FView.CloseOffer();
}

void TSelfUpdate::DownloadAndHandOver(const TSelfUpdateEntries& entries)
{
    // With a pinned key every file is checked against its SHA-256 as well; an entry without one
    // cannot be checked, and code that cannot be checked is not started.
    if (!FState.Deployment.SigningKeys.isEmpty() && (entries.Updater.Sha256.isEmpty() || entries.Helper.Sha256.isEmpty()))
        throw Exception(Translate(QStringLiteral("The new updater cannot be verified: the update manifest gives no SHA-256 checksum for it.")));
    // One workflow at a time on an installation: no other updater may check or download while this
    // one downloads and hands over. The lock ends with the process.
    TWorkflowLock lock(FState.UpdaterFolder);
    if (!lock.TryAcquire())
        throw Exception(WorkflowBusyText());
    FView.ShowDownloading();
    LogDiagnostics(QStringLiteral("self-update: downloading the new updater and the update helper"));
    TSelfUpdateFolder folder(FSetup.WorkParent.isEmpty() ? PrivateCacheFolder() : FSetup.WorkParent, FSetup.ProcessId);
    // The SHA-256 values count where a signature vouches for them, and are then checked while the
    // files arrive.
    const auto trusted = [this](TTrackedEntry entry) {
        entry.Sha256 = FState.TrustedSha256(entry.Sha256);
        return entry;
    };
    if (!DownloadTrackedFile(trusted(entries.Updater), folder.NewUpdater(), FView))
        throw Exception(Translate(QStringLiteral("Updater download failed verification. Please try again.")));
    if (!DownloadTrackedFile(trusted(entries.Helper), folder.Helper(), FView))
        throw Exception(Translate(QStringLiteral("Update helper download failed verification. Please try again.")));
    if (FView.StopRequested()) {
        LogDiagnostics(QStringLiteral("self-update cancelled after the download"));
        return;
    }
    FView.ShowInstalling();
    const qint64 helper = StartHelper(folder.Helper(),
                                      {FSetup.RunningExecutable, folder.NewUpdater(), QString::number(FSetup.ProcessId),
                                       QString::number(FSetup.Language)},
                                      folder.Path());
    folder.HandOver();
    LogDiagnostics(QStringLiteral("self-update: the update helper runs as process %1; the updater ends").arg(helper));
    FView.EndForHelper();
}
