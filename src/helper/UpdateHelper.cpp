/*
 * Runs one self-update of the updater. Run first tidies up after an earlier run; Install then
 * checks the running file and the downloaded build, waits for the old updater to end, creates a
 * fresh readiness event, keeps a backup, installs the new build and starts it with the event's
 * name. When the build signals, the backup and downloads go; when it cannot start, ends or times
 * out, RollBack stops it, restores the backup and starts the previous build with
 * --skip-self-update. Every line goes through Step, which logs it and counts it for the kill test.
 */
#include "UpdateHelper.h"

#include "ExecutableSwap.h"
#include "HelperWaits.h"
#include "platform/Guid.h"
#include "platform/InstallFiles.h"
#include "platform/NamedEvent.h"
#include "platform/PrivateSourceFile.h"
#include "platform/ProcessWatch.h"
#include "platform/SystemError.h"
#include "shell/Diagnostics.h"
#include "shell/UpdateReadiness.h"

#include <QFileInfo>
#include <QProcess>

namespace {

// The helper's own file name in the download folder, removed together with the build and both
// names' ".download-part" files.
constexpr char HelperFileName[] = "updater";

// Started by path with an argument list, never through a shell, in the executable's own folder:
// the helper's folder is about to go.
bool StartBuild(const QString& program, const QStringList& arguments, qint64& processId, QString& error)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(QFileInfo(program).absolutePath());
    // processId is filled only when the start succeeds; otherwise errorString carries Qt's reason
    // for the log.
    if (process.startDetached(&processId))
        return true;
    error = process.errorString();
    return false;
}

// Maps each refusal of TPrivateSourceFile::Open to the tail of the log line; scAccepted gives an
// empty text, and only scUnreadable uses the error number.
QString RefusalText(TSourceCheck check, int error)
{
    switch (check) {
    case scAccepted:
        break;
    case scMissing:
        return QStringLiteral("it does not exist");
    case scFolderOpenToOthers:
        return QStringLiteral("its folder is a link or open to other users");
    case scFolderOfOtherUser:
        return QStringLiteral("its folder belongs to another user");
    case scSymbolicLink:
        return QStringLiteral("it is a symbolic link");
    case scNotRegularFile:
        return QStringLiteral("it is not a regular file");
    case scFileOfOtherUser:
        return QStringLiteral("it belongs to another user");
    case scEmpty:
        return QStringLiteral("it is empty");
    case scUnreadable:
        return QStringLiteral("it cannot be read: ") + SystemErrorMessage(error);
    }
    return {};
}

// Only files in a folder that passed the privacy checks are ours to delete.
bool FolderIsPrivate(TSourceCheck check)
{
    // scSymbolicLink, scNotRegularFile, scFileOfOtherUser and scEmpty concern the file itself, so
    // the folder still counts as private and the downloads are removed.
    return check != scMissing && check != scFolderOpenToOthers && check != scFolderOfOtherUser && check != scUnreadable;
}

// Keeps the old build's permissions; a file that somehow lost its owner's execute bit gets 0755.
int NewBuildMode(int oldMode)
{
    // Masking with 0777 drops set-id and sticky bits, so 04755 gives 0755; 0644 has no owner
    // execute bit (0100), so it becomes 0755.
    const int mode = oldMode & 0777;
    return (mode & 0100) != 0 ? mode : 0755;
}

// The readiness event lives only as long as this run.
class TReadinessEvent final {
public:
    // A new GUID text follows ReadyEventPrefix, so each run gets a name of its own; SystemName
    // drops its first six characters.
    TReadinessEvent() : FName(QLatin1String(ReadyEventPrefix) + NewGuidText()) {}
    ~TReadinessEvent()
    {
        // Only an event this object created is removed, so a failed Create leaves any event of
        // that name alone.
        if (FCreated)
            RemoveNamedEvent(SystemName());
    }
    TReadinessEvent(const TReadinessEvent&) = delete;
    TReadinessEvent& operator=(const TReadinessEvent&) = delete;

    // Stores the result as well as returning it, so the destructor knows whether there is an event
    // to remove.
    bool Create() { return FCreated = CreateNamedEvent(SystemName()); }
    const QString& Name() const { return FName; }
    QString SystemName() const { return FName.mid(6); }  // the part after "Local\"

private:
    QString FName;
    bool FCreated = false;
};

}  // namespace

TUpdateHelper::TUpdateHelper(THelperArguments arguments, THelperLimits limits)
    : FArguments(std::move(arguments)), FLimits(limits)
{
}

THelperExit TUpdateHelper::Run()
{
    Step(QStringLiteral("started for %1 with %2, updater process %3")
             .arg(FArguments.RunningUpdater, FArguments.NewUpdater)
             .arg(FArguments.UpdaterProcessId));
    // The swap reports through Step, so its lines also count toward KillAtStep.
    TExecutableSwap swap(FArguments.RunningUpdater, [this](const QString& line) { Step(line); });
    try {
        // Leftovers of a run that was cut short are handled before anything else; failing here
        // returns heRefused before the install is touched.
        swap.RecoverLeftovers();
    } catch (const Exception& error) {
        return GiveUp(QStringLiteral("could not tidy up after an earlier run: ") + error.Message());
    }
    return Install(swap);
}

THelperExit TUpdateHelper::Install(TExecutableSwap& swap)
{
    // A negative result means the path is not a regular file; the mode is read now so that the new
    // build gets the same permissions.
    const int oldMode = RegularFileMode(FArguments.RunningUpdater);
    if (oldMode < 0)
        return GiveUp(QStringLiteral("the running updater %1 is not a regular file").arg(FArguments.RunningUpdater));

    TPrivateSourceFile source;
    // The source stays open through InstallFrom and is closed only once the new build is in place.
    if (const TSourceCheck check = source.Open(FArguments.NewUpdater); check != scAccepted) {
        if (FolderIsPrivate(check))
            RemoveDownloadedFiles();
        return GiveUp(QStringLiteral("refused the new build %1: %2").arg(FArguments.NewUpdater, RefusalText(check, source.Error())));
    }
    Step(QStringLiteral("accepted the new build (%1 bytes)").arg(source.Size()));

    const TProcessWatch updater(FArguments.UpdaterProcessId);
    Step(QStringLiteral("waiting for the updater (process %1) to end").arg(FArguments.UpdaterProcessId));
    // On timeout the downloaded files are removed and the run ends with heRefused.
    if (!WaitForProcessEnd(updater, FLimits.UpdaterEndMs, FLimits.PollMs)) {
        RemoveDownloadedFiles();
        return GiveUp(QStringLiteral("the updater (process %1) did not end within %2 ms")
                          .arg(FArguments.UpdaterProcessId)
                          .arg(FLimits.UpdaterEndMs));
    }
    Step(QStringLiteral("the updater has ended"));

    // Named in the log before it exists, so that the event of a run cut short can be found.
    TReadinessEvent ready;
    Step(QStringLiteral("creating the readiness event ") + ready.Name());
    // Unlike the other refusals after the wait, this one keeps the downloaded files.
    if (!ready.Create())
        return GiveUp(QStringLiteral("could not create the readiness event ") + ready.Name());
    try {
        // The backup must exist before InstallFrom, because RollBack restores the previous build
        // from it.
        swap.KeepBackup();
    } catch (const Exception& error) {
        RemoveDownloadedFiles();
        return GiveUp(QStringLiteral("could not keep a backup: ") + error.Message());
    }
    try {
        swap.InstallFrom(source, NewBuildMode(oldMode));
    } catch (const Exception& error) {
        try {
            // A backup that cannot be dropped here is left for RecoverLeftovers of the next run.
            swap.DropBackup();
        } catch (const Exception&) {
            // The next run removes it.
        }
        RemoveDownloadedFiles();
        return GiveUp(QStringLiteral("could not put the new build in place: ") + error.Message());
    }
    source.Close();

    const QString readySwitch = QStringLiteral("--update-ready=") + ready.Name();
    Step(QStringLiteral("starting the new build with ") + readySwitch);
    qint64 processId = 0;
    QString error;
    // The build is started at the running updater's path, which the swap now fills with the new
    // build; the readiness switch is its only argument.
    if (!StartBuild(FArguments.RunningUpdater, {readySwitch}, processId, error))
        return RollBack(swap, nullptr, QStringLiteral("the new build could not be started: ") + error);
    const TProcessWatch build(processId);
    Step(QStringLiteral("the new build runs as process %1; waiting for its readiness event").arg(processId));
    // The wait takes the name without its first six characters, as SystemName gives it.
    switch (WaitForReadiness(ready.SystemName(), build, FLimits.ReadinessMs, FLimits.PollMs)) {
    case rdReady:
        break;
    case rdEnded:
        return RollBack(swap, &build, QStringLiteral("the new build ended without signalling readiness"));
    case rdTimedOut:
        return RollBack(swap, &build,
                        QStringLiteral("the new build did not signal readiness within %1 ms").arg(FLimits.ReadinessMs));
    }
    Step(QStringLiteral("the new build signalled readiness"));
    // Once the build has signalled, a backup that cannot be removed is only logged; the update
    // still ends with heUpdated.
    try {
        swap.DropBackup();
    } catch (const Exception& dropError) {
        Step(QStringLiteral("could not remove the backup: ") + dropError.Message());
    }
    RemoveDownloadedFiles();
    Step(QStringLiteral("update finished"));
    return heUpdated;
}

THelperExit TUpdateHelper::RollBack(TExecutableSwap& swap, const TProcessWatch* build, const QString& reason)
{
    Step(reason);
    // The new build is stopped before its file is replaced by the backup.
    if (build != nullptr)
        StopBuild(*build);
    try {
        swap.RestoreBackup();
    } catch (const Exception& error) {
        Step(QStringLiteral("could not restore the previous build: ") + error.Message());
        // On restore failure the new build stays installed, the previous build is not started and
        // the downloaded files are kept.
        return heRestoreFailed;
    }
    const QString skipSwitch = QStringLiteral("--skip-self-update");
    Step(QStringLiteral("starting the previous build with ") + skipSwitch);
    qint64 processId = 0;
    QString error;
    // A failed start is only logged; the result stays heRolledBack because the previous build is
    // back in place.
    if (StartBuild(FArguments.RunningUpdater, {skipSwitch}, processId, error))
        Step(QStringLiteral("the previous build runs as process %1").arg(processId));
    else
        Step(QStringLiteral("could not start the previous build: ") + error);
    RemoveDownloadedFiles();
    // Logs the same English text that RunUpdateHelper returns for the user.
    Step(QString::fromLatin1(RolledBackMessage));
    return heRolledBack;
}

THelperExit TUpdateHelper::GiveUp(const QString& reason)
{
    // Every refusal ends with this suffix and the exit code heRefused.
    Step(reason + QStringLiteral("; the installed updater was not changed"));
    return heRefused;
}

// A build that hangs would keep the single-instance lock from the previous build.
void TUpdateHelper::StopBuild(const TProcessWatch& build)
{
    // The build is asked to end first and forced after StopMs; the second wait gives the forced
    // end time to register, so stopping takes at most about twice StopMs, 10000 ms with the
    // defaults.
    if (build.Ended())
        return;
    build.RequestEnd();
    if (!WaitForProcessEnd(build, FLimits.StopMs, FLimits.PollMs)) {
        build.ForceEnd();
        WaitForProcessEnd(build, FLimits.StopMs, FLimits.PollMs);
    }
    Step(build.Ended() ? QStringLiteral("stopped the new build") : QStringLiteral("the new build does not end"));
}

// The names the updater downloads into its private folder; never a recursive delete of a path
// that came in as an argument.
void TUpdateHelper::RemoveDownloadedFiles()
{
    const QFileInfo build(FArguments.NewUpdater);
    const QString folder = build.absolutePath();
    const QString partSuffix = QStringLiteral(".download-part");
    // Only these four names are removed, each as a single entry; anything else in the folder
    // stays.
    for (const QString& name : {build.fileName(), build.fileName() + partSuffix, QString::fromLatin1(HelperFileName),
                                QString::fromLatin1(HelperFileName) + partSuffix})
        RemoveFileEntry(folder + u'/' + name);
    // A zero result counts as the folder being removed; any other result leaves it in place and
    // logs that it stays.
    if (RemoveEmptyFolder(folder) == 0)
        Step(QStringLiteral("removed the update folder ") + folder);
    else
        Step(QStringLiteral("removed the downloaded files; the folder %1 stays").arg(folder));
}

void TUpdateHelper::Step(const QString& line)
{
    LogDiagnostics(QStringLiteral("update helper: ") + line);
    // FSteps is 1 after the first line, so with KillAtStep 3 the process dies right after logging
    // its third line.
    if (++FSteps == FLimits.KillAtStep)
        KillThisProcess();
}

THelperRun RunUpdateHelper(const QStringList& arguments)
{
    THelperArguments parsed;
    try {
        // Bad usage is logged and returns the default THelperRun: heBadUsage, language 0 and no
        // message.
        parsed = ParseHelperArguments(arguments);
    } catch (const EHelperUsage& error) {
        LogDiagnostics(QStringLiteral("update helper: bad usage: ") + error.Message());
        return {};
    }
    TUpdateHelper helper(parsed, HelperLimitsFromEnvironment());
    const THelperExit exit = helper.Run();
    // Only a roll-back gives the user a message.
    return {exit, parsed.Language, exit == heRolledBack ? QString::fromLatin1(RolledBackMessage) : QString()};
}
