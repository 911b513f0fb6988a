/*
 * Defines the five kinds of write that the kill driver cuts. Each scenario has three parts: a
 * Prepare that the driver runs to leave round 0's file, a RunChild loop that the killed child runs
 * without end, and a Check that the driver runs after the kill. Before each write the child calls
 * AnnounceRound. Round N writes a value that depends on N: the settings value carries N, and
 * downloads and installs use version N % 2. Check accepts only round lastRound-1's or round
 * lastRound's whole file, then repeats the next start's work and requires it to succeed.
 * VersionBytes gives the driver and the child the same file contents.
 */
#include "KillScenarios.h"

#include "check/FileHash.h"
#include "downloads/BundleInstallPass.h"
#include "downloads/BundleWorkFolder.h"
#include "downloads/HostPacing.h"
#include "downloads/ParallelDownloads.h"
#include "platform/Exceptions.h"
#include "servers/ServerTable.h"
#include "shell/LocalSettingsUnit.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <random>

namespace {

// Bound on one download in either process. When it runs out, the worker is terminated.
constexpr int WaitBoundMs = 60000;
// Relative to the workspace folder, so each kill has its own settings file.
const QString SettingsFile = QStringLiteral("Settings/updaterConfig.xml");

// A missing or unreadable file reads as empty, so it never matches a version's non-empty bytes.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first. Returns false on an open failure or a short write.
bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The child exits normally with 3, which the driver reports as "ended by itself" together with
// this stderr text.
int ChildFailed(const QString& what)
{
    std::fprintf(stderr, "%s\n", what.toLocal8Bit().constData());
    return 3;
}

// The settings load of a start: "" when it starts, else its error.
QString SettingsStart(const QString& config)
{
    try {
        TLocalSettings settings(config);
        return {};
    } catch (const Exception& error) {
        return QStringLiteral("the settings load fails: ") + error.Message();
    }
}

// Which whole round's file the target is, when it is one of the two the kill may have left.
QString WhichRound(const QByteArray& bytes, const QByteArray& oldBytes, const QByteArray& newBytes)
{
    if (bytes == newBytes)
        return QStringLiteral("new");
    if (bytes == oldBytes)
        return QStringLiteral("old");
    return {};
}

// --- settings save: every round saves one value that carries its round number and padding.

QString SettingsValue(int round)
{
    return QString::number(round) + u':' + QString(3000, QChar(u'a' + round % 26));
}

void PrepareSettingsSave(const TKillWorkspace& workspace)
{
    // Leaves round 0's value, so that round 1 has a defined old file to replace.
    TLocalSettings settings(workspace.Path(SettingsFile));
    settings.WriteString(QStringLiteral("Kill"), QStringLiteral("Value"), SettingsValue(0));
}

int RunSettingsSave(const TKillWorkspace& workspace)
{
    // One settings object serves every round. The loop never ends by itself; only the kill stops
    // it.
    TLocalSettings settings(workspace.Path(SettingsFile));
    for (int round = 1;; ++round) {
        AnnounceRound(round);
        settings.WriteString(QStringLiteral("Kill"), QStringLiteral("Value"), SettingsValue(round));
    }
}

QString CheckSettingsSave(const TKillWorkspace& workspace, int lastRound, QString& outcome)
{
    const QString config = workspace.Path(SettingsFile);
    if (const QString problem = SettingsStart(config); !problem.isEmpty())
        return problem;
    const QString value = TLocalSettings(config).ReadString(QStringLiteral("Kill"), QStringLiteral("Value"), {});
    // Round lastRound may or may not have finished its write. For example, a lastRound of 5
    // accepts round 5's value as "new" and round 4's value as "old".
    outcome = value == SettingsValue(lastRound) ? QStringLiteral("new")
              : value == SettingsValue(lastRound - 1) ? QStringLiteral("old") : QString();
    if (outcome.isEmpty())
        return QStringLiteral("the saved value belongs to neither round %1 nor %2").arg(lastRound - 1).arg(lastRound);
    return {};
}

// --- first start: the settings file is created with its skeleton; each round starts afresh.

int RunFirstStart(const TKillWorkspace& workspace)
{
    // Each round deletes the file before announcing, so the announced round starts with no file
    // and constructing the settings creates it again.
    const QString config = workspace.Path(SettingsFile);
    for (int round = 1;; ++round) {
        QFile::remove(config);
        AnnounceRound(round);
        TLocalSettings settings(config);
    }
}

QString CheckFirstStart(const TKillWorkspace& workspace, int, QString& outcome)
{
    const QString config = workspace.Path(SettingsFile);
    // A missing file means the kill came before the creation. The start check below then exercises
    // creating the file from nothing.
    if (!QFileInfo::exists(config)) {
        outcome = QStringLiteral("old");
    } else {
        const QByteArray bytes = ReadAll(config);
        // The file must be byte for byte the whole skeleton, so a partly written file fails here.
        if (bytes != QByteArray(SettingsSkeleton))
            return QStringLiteral("the new settings file is not the whole skeleton (%1 bytes)").arg(bytes.size());
        outcome = QStringLiteral("new");
    }
    return SettingsStart(config);
}

// --- a download's final move: the worker fetches the two versions in turn over one destination.

constexpr qsizetype DownloadSize = 256 * 1024;
const QString DownloadTarget = QStringLiteral("product/Kill.dll");
const QString LoopbackHost = QStringLiteral("127.0.0.1");

// These match the kill/v0.dll and kill/v1.dll files that the driver publishes.
QString VersionUrl(int version)
{
    return QStringLiteral("/kill/v%1.dll").arg(version);
}

// Servers() is state held per process. The child sets it in RunDownload, and the driver sets it
// again in CheckDownload before its own download.
void PointServersAt(uint16_t port)
{
    Servers().Configure({LoopbackHost, QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.4")}, port);
    Servers().ApplyServerChoice(0);
    SetDownloadConnectionLimit();
}

// One download of a version; "" when it was verified and moved into place.
QString DownloadVersion(const TKillWorkspace& workspace, int version)
{
    ResetHostPacing();  // the rounds measure the write, not the spacing of requests
    const QByteArray bytes = VersionBytes(QStringLiteral("download"), version, DownloadSize);
    // The expected hash is the CRC-32 of the exact bytes, passed through HashText, and the worker
    // is given it to verify against.
    const QString hash = HashText(static_cast<int32_t>(UpdateCrc32(0, bytes.constData(), static_cast<size_t>(bytes.size()))));
    TFileDownload worker(LoopbackHost, VersionUrl(version), workspace.Path(DownloadTarget), 8000, bytes.size(), hash);
    worker.start();
    // On timeout the worker is terminated and then waited for, so it has ended before the function
    // returns.
    if (!worker.wait(QDeadlineTimer(WaitBoundMs))) {
        worker.Terminate();
        worker.wait();
        return QStringLiteral("the download did not end in time");
    }
    return worker.ErrorText;
}

void PrepareDownload(const TKillWorkspace& workspace)
{
    // Leaves version 0 in place, so that round 1, which fetches version 1, replaces it.
    WriteAll(workspace.Path(DownloadTarget), VersionBytes(QStringLiteral("download"), 0, DownloadSize));
}

int RunDownload(const TKillWorkspace& workspace)
{
    PointServersAt(workspace.Port);
    for (int round = 1;; ++round) {
        AnnounceRound(round);
        // round % 2 alternates the versions: round 1 fetches v1 and round 2 fetches v0, so every
        // round changes the destination.
        if (const QString error = DownloadVersion(workspace, round % 2); !error.isEmpty())
            return ChildFailed(error);
    }
}

QString CheckDownload(const TKillWorkspace& workspace, int lastRound, QString& outcome)
{
    const QString target = workspace.Path(DownloadTarget);
    // (lastRound + 1) % 2 is the version of round lastRound-1. For example, a lastRound of 3
    // expects v0 as old and v1 as new.
    outcome = WhichRound(ReadAll(target), VersionBytes(QStringLiteral("download"), (lastRound + 1) % 2, DownloadSize),
                         VersionBytes(QStringLiteral("download"), lastRound % 2, DownloadSize));
    if (outcome.isEmpty())
        return QStringLiteral("the destination is neither whole version (%1 bytes)").arg(QFileInfo(target).size());
    // The next start downloads again over whatever the kill left beside the destination.
    PointServersAt(workspace.Port);
    // The next version is the one that differs from lastRound's, so the check also proves that the
    // destination is replaced.
    const int next = (lastRound + 1) % 2;
    if (const QString error = DownloadVersion(workspace, next); !error.isEmpty())
        return QStringLiteral("the next download fails: ") + error;
    if (ReadAll(target) != VersionBytes(QStringLiteral("download"), next, DownloadSize))
        return QStringLiteral("the next download did not install its version");
    if (QFileInfo::exists(target + QStringLiteral(".download-part")))
        return QStringLiteral("the next download left its part file");
    return {};
}

// --- the full ZIP install pass: each round extracts one version of three files into a work
// folder and installs them. With the work folder on another volume the files are copied through
// ".bundle-part" siblings of the targets; on the same volume they are renamed.

const QStringList BundleFiles{QStringLiteral("Kill.dll"), QStringLiteral("maps/north.dat"), QStringLiteral("maps/deep/south.dat")};

// Gives 96, 192 and 288 KiB for the three files.
qsizetype BundleFileSize(qsizetype index)
{
    return 96 * 1024 * (index + 1);
}

QByteArray BundleFileBytes(qsizetype index, int version)
{
    return VersionBytes(BundleFiles[index], version, BundleFileSize(index));
}

// Falls back to the same volume when /dev/shm is not writable. The kill-N folder name keeps each
// kill's folder under /dev/shm separate.
QString WorkParent(const TKillWorkspace& workspace, bool otherVolume)
{
    // The memory file system is another volume than the scratch folder on disk.
    return otherVolume && QFileInfo(QStringLiteral("/dev/shm")).isWritable()
               ? QStringLiteral("/dev/shm/qelbix-kill-") + QFileInfo(workspace.Folder).fileName()
               : workspace.Path(QStringLiteral("cache"));
}

QString InstallVersion(const TKillWorkspace& workspace, bool otherVolume, int version)
{
    const QString parent = WorkParent(workspace, otherVolume);
    QDir().mkpath(parent);
    try {
        const TBundleWorkFolder work(parent);
        QList<TBundleEntry> entries;
        // Writes each extracted file and records its path, size, CRC-32 and hash for InstallBundle
        // to check.
        for (qsizetype i = 0; i < BundleFiles.size(); ++i) {
            const QByteArray bytes = BundleFileBytes(i, version);
            if (!WriteAll(work.FilesFolder() + u'/' + BundleFiles[i], bytes))
                return QStringLiteral("cannot extract ") + BundleFiles[i];
            TBundleEntry entry;
            entry.Path = BundleFiles[i];
            entry.Size = bytes.size();
            entry.Crc = UpdateCrc32(0, bytes.constData(), static_cast<size_t>(bytes.size()));
            entry.Hash = HashText(static_cast<int32_t>(entry.Crc));
            entries.append(entry);
        }
        // Never asks to stop and reports nothing, but handles pending events while the install
        // runs.
        TBundleCallbacks callbacks;
        callbacks.State = [](const QString&, TZipState) {};
        callbacks.StopRequested = [] { return false; };
        callbacks.Status = [](const QString&) {};
        callbacks.Progress = [](int) {};
        callbacks.ProcessMessages = [] { QCoreApplication::processEvents(); };
        InstallBundle(entries, work.FilesFolder(), workspace.Path(QStringLiteral("product")), callbacks);
        return {};
    } catch (const Exception& error) {
        return error.Message();
    }
}

void PrepareBundle(const TKillWorkspace& workspace)
{
    for (qsizetype i = 0; i < BundleFiles.size(); ++i)
        WriteAll(workspace.Path(QStringLiteral("product/") + BundleFiles[i]), BundleFileBytes(i, 0));
}

int RunBundle(const TKillWorkspace& workspace, bool otherVolume)
{
    for (int round = 1;; ++round) {
        AnnounceRound(round);
        if (const QString error = InstallVersion(workspace, otherVolume, round % 2); !error.isEmpty())
            return ChildFailed(error);
    }
}

// Walks subfolders and includes hidden and system entries, so a leftover anywhere in the tree is
// found.
QStringList Leftovers(const QString& folder, const QString& pattern)
{
    QStringList found;
    QDirIterator walk(folder, {pattern}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext())
        found << walk.next();
    return found;
}

QString CheckBundle(const TKillWorkspace& workspace, bool otherVolume, int lastRound, QString& outcome)
{
    QStringList outcomes;
    for (qsizetype i = 0; i < BundleFiles.size(); ++i) {
        const QString target = workspace.Path(QStringLiteral("product/") + BundleFiles[i]);
        // Each file is judged on its own, because the kill can land between files.
        const QString which = WhichRound(ReadAll(target), BundleFileBytes(i, (lastRound + 1) % 2), BundleFileBytes(i, lastRound % 2));
        if (which.isEmpty())
            return QStringLiteral("%1 is neither whole version (%2 bytes)").arg(BundleFiles[i]).arg(QFileInfo(target).size());
        outcomes << which;
    }
    outcomes.removeDuplicates();
    // For example, "new", "old", "old" leaves two distinct words and gives "partly new", which the
    // driver counts as Other. Three equal words give that word.
    outcome = outcomes.size() == 1 ? outcomes.first() : QStringLiteral("partly new");

    // The next start clears the work folders; the next run installs over what the kill left.
    const QString parent = WorkParent(workspace, otherVolume);
    // This stands in for the next start's clean-up of stale work folders under the parent.
    RemoveStaleBundleFolders(parent);
    if (const QStringList left = Leftovers(parent, QLatin1String(BundleWorkFolderPrefix) + u'*'); !left.isEmpty())
        return QStringLiteral("a work folder survives the start's clean-up: ") + left.first();
    if (const QStringList left = Leftovers(workspace.Path(QStringLiteral("product")), u'*' + QLatin1String(BundlePartSuffix));
        !left.isEmpty())
        return QStringLiteral("a part file survives the start's clean-up: ") + left.first();
    const int next = (lastRound + 1) % 2;
    // Installs the other version over whatever the kill and the clean-up left.
    if (const QString error = InstallVersion(workspace, otherVolume, next); !error.isEmpty())
        return QStringLiteral("the next install fails: ") + error;
    for (qsizetype i = 0; i < BundleFiles.size(); ++i) {
        if (ReadAll(workspace.Path(QStringLiteral("product/") + BundleFiles[i])) != BundleFileBytes(i, next))
            return QStringLiteral("the next install did not install ") + BundleFiles[i];
    }
    if (const QStringList left = Leftovers(workspace.Path(QStringLiteral("product")), u'*' + QLatin1String(BundlePartSuffix));
        !left.isEmpty())
        return QStringLiteral("a part file survives the next install: ") + left.first();
    // The /dev/shm folder lies outside the workspace, so the driver's removal of the workspace
    // would miss it.
    if (otherVolume)
        QDir(parent).removeRecursively();
    return {};
}

}  // namespace

// Flushing matters because the driver reads the rounds through a pipe, and a kill would discard
// anything left in the buffer.
void AnnounceRound(int round)
{
    std::fprintf(stdout, "round %d\n", round);
    std::fflush(stdout);
}

// The seed mixes the version and then every character of the name, so the same name and version
// always give the same bytes. Each byte is the low byte of one draw from mt19937.
QByteArray VersionBytes(const QString& name, int version, qsizetype size)
{
    // The same bytes in the driver and in the child: no per-process hash seed.
    uint32_t seed = 2166136261u + static_cast<uint32_t>(version);
    for (const QChar c : name)
        seed = (seed ^ c.unicode()) * 16777619u;
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

// The list is built once. Its order is the order in which the driver's rounds take turns, and each
// entry gives the delay bound in milliseconds that the driver draws from.
const QList<TKillScenario>& KillScenarios()
{
    static const QList<TKillScenario> scenarios{
        {QStringLiteral("settings save"), 40, PrepareSettingsSave, RunSettingsSave, CheckSettingsSave},
        {QStringLiteral("first start"), 20, [](const TKillWorkspace&) {}, RunFirstStart, CheckFirstStart},
        {QStringLiteral("download"), 60, PrepareDownload, RunDownload, CheckDownload},
        {QStringLiteral("full ZIP install"), 60, PrepareBundle, [](const TKillWorkspace& w) { return RunBundle(w, false); },
         [](const TKillWorkspace& w, int round, QString& outcome) { return CheckBundle(w, false, round, outcome); }},
        {QStringLiteral("full ZIP install across volumes"), 60, PrepareBundle,
         [](const TKillWorkspace& w) { return RunBundle(w, true); },
         [](const TKillWorkspace& w, int round, QString& outcome) { return CheckBundle(w, true, round, outcome); }},
    };
    return scenarios;
}
