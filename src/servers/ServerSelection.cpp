/*
 * Picks a preferred server for each server group. A manual choice applies to all groups, and a
 * stored automatic choice under a day old is reused. Otherwise three probes race for the group's
 * probe file. ProbeGroup starts one probe thread per server, each into its own temporary file,
 * then waits while pumping events and stops the stragglers after the limit before ranking the
 * servers. Server 1's content is the reference a mirror must match, and the fastest matching
 * server becomes the preferred host and is written to the settings with its time.
 */
#include "ServerSelection.h"

#include "ServerTable.h"
#include "downloads/ParallelDownloads.h"
#include "platform/AppLifetime.h"
#include "platform/CodePage.h"
#include "platform/Clock.h"
#include "platform/TempFiles.h"
#include "shell/Diagnostics.h"
#include "shell/LocalSettingsUnit.h"
#include "shell/SettingKeys.h"

#include <QCoreApplication>
#include <QFile>

#include <array>
#include <memory>

namespace {

constexpr int ProbeWaitSliceMs = 10;
constexpr int ServerCount = 3;

QString ServerHost(const TServerHosts& hosts, int group, int index)
{
    // Index 0 is the group's own Server 1 host; indexes 1 and 2 are the mirrors both groups share.
    switch (index) {
    case 0:
        return group == sgBot ? hosts.BotServer1 : hosts.ScriptsServer1;
    case 1:
        return hosts.Server2;
    default:
        return hosts.Server3;
    }
}

QString ReadText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // An unreadable file gives an empty string, which never equals a non-empty reference.
    return DecodeMarkedText(file.readAll());
}

struct TProbeSlot {
    QString File;
    std::unique_ptr<TServerProbe> Probe;
    bool StopAsked = false;
};

// Stops and frees the probes and deletes their files on every way out.
struct TProbeSet {
    std::array<TProbeSlot, ServerCount> Slots;
    // Terminating and waiting first means no thread still writes when its part file and target
    // file are removed.
    ~TProbeSet()
    {
        for (TProbeSlot& slot : Slots) {
            if (slot.Probe) {
                slot.Probe->Terminate();
                slot.Probe->wait();
                QFile::remove(slot.Probe->PartFilePath());
            }
            if (!slot.File.isEmpty())
                QFile::remove(slot.File);
        }
    }
    bool AllFinished() const
    {
        for (const TProbeSlot& slot : Slots) {
            // Only called after the start loop has given every slot a probe.
            if (!slot.Probe->isFinished())
                return false;
        }
        return true;
    }
};

TGroupSelection ProbeGroup(TLocalSettings& settings, int group, int64_t now)
{
    TGroupSelection selection{group, 0, ssNone, 0, {}};
    const TServerHosts hosts = Servers().Hosts();
    const QString groupHost = Servers().GroupHost(group);
    TProbeSet probes;
    for (int index = 0; index < ServerCount; ++index) {
        TProbeSlot& slot = probes.Slots[index];
        slot.File = CreateTemporaryFile(QStringLiteral("Qelbix-Probe-"));
        // Each request keeps the group host and the group's probe path; ProbeHost is then set per
        // index to one of the three servers.
        slot.Probe = std::make_unique<TServerProbe>(groupHost, TServerTable::GroupProbePath(group), slot.File,
                                                    ProbeTimeoutMs, -1, QString());
        slot.Probe->SetProbeLimit(ProbeSizeLimit);
        slot.Probe->DeadlineMs = ProbeStragglerLimitMs;
        slot.Probe->ProbeHost = ServerHost(hosts, group, index);
        slot.Probe->start();
    }

    const uint64_t started = TickMs();
    while (!probes.AllFinished()) {
        // Until the straggler limit, and while the application is not terminating, the loop just
        // pumps events in 10 ms slices. After that, each pass tells every unfinished probe to
        // terminate and marks it stopped, until all threads have finished.
        if (!ApplicationTerminating() && TickMs() - started < ProbeStragglerLimitMs) {
            QCoreApplication::processEvents();
            QThread::msleep(ProbeWaitSliceMs);
            continue;
        }
        for (TProbeSlot& slot : probes.Slots) {
            if (!slot.Probe->isFinished()) {
                slot.Probe->Terminate();
                slot.StopAsked = true;
            }
        }
        QCoreApplication::processEvents();
        QThread::msleep(ProbeWaitSliceMs);
    }

    const TServerProbe& server1 = *probes.Slots[0].Probe;
    // When Server 1 failed or returned nothing readable, there is no reference, so mirrors are not
    // compared and any answering server qualifies.
    const QString reference = server1.ErrorText.isEmpty() ? ReadText(probes.Slots[0].File) : QString();
    int winner = -1;
    for (int index = 0; index < ServerCount; ++index) {
        const TProbeSlot& slot = probes.Slots[index];
        TServerProbeReport& report = selection.Probes.emplace_back();
        report.Server = index + 1;
        report.ElapsedMs = slot.Probe->Elapsed;
        if (slot.StopAsked) {
            report.Result = prStopped;
            continue;
        }
        if (!slot.Probe->ErrorText.isEmpty()) {
            report.Result = prFailed;
            report.Error = slot.Probe->ErrorText;
            continue;
        }
        if (!reference.isEmpty() && ReadText(slot.File) != reference) {
            report.Result = prOutOfDate;
            continue;  // a mirror serving other content than Server 1 is out of date
        }
        report.Result = prAnswered;
        // Ties keep the lower index; for example, elapsed times of 300, 250 and 250 pick Server 2.
        if (winner < 0 || slot.Probe->Elapsed < probes.Slots[winner].Probe->Elapsed)
            winner = index;
    }
    // With no winner the result stays ssNone, and no preferred server is set or stored.
    if (winner < 0)
        return selection;
    SetPreferredServer(groupHost, probes.Slots[winner].Probe->ProbeHost);
    // The zero-based index is stored, while the reports count servers from 1.
    settings.WriteInteger(SettingKeys::ServerSelectionSection, SettingKeys::ChosenServerKey(group), winner);
    settings.WriteInteger(SettingKeys::ServerSelectionSection, SettingKeys::ChosenServerCheckedKey(group),
                          static_cast<int>(now));
    LogDiagnostics(QStringLiteral("automatic server group=%1 selected=Server %2 elapsed_ms=%3")
                       .arg(group)
                       .arg(winner + 1)
                       .arg(probes.Slots[winner].Probe->Elapsed));
    selection.Server = winner + 1;
    selection.Source = ssProbed;
    selection.ChosenAt = now;
    return selection;
}

}  // namespace

TServerSelectionReport SelectServersAutomatically(TLocalSettings& settings, const TServerSelectionRequest& request)
{
    TServerSelectionReport report;
    // A request's choice overrides the stored one without being written back.
    const int choice = request.Choice.value_or(settings.Read(SettingKeys::ManualServer));
    ApplyServerChoice(choice);
    report.Choice = Servers().ServerChoice();
    // Choices 1 to 3 pin every group to that server; any other value selects automatically.
    if (choice >= 1 && choice <= 3) {
        for (int group = 0; group < ServerGroupCount; ++group)
            report.Groups.append({group, choice, ssManual, 0, {}});
        return report;
    }
    // Seconds are narrowed to 32 bits like the check time, which the settings hold as an int.
    const auto now = static_cast<int32_t>(UnixTimeSeconds());
    for (int group = 0; group < ServerGroupCount; ++group) {
        const int stored = settings.ReadInteger(SettingKeys::ServerSelectionSection, SettingKeys::ChosenServerKey(group),
                                                SettingKeys::ChosenServerDefault);
        const int checked = settings.ReadInteger(SettingKeys::ServerSelectionSection,
                                                 SettingKeys::ChosenServerCheckedKey(group),
                                                 SettingKeys::ChosenServerCheckedDefault);
        const int64_t age = int64_t(now) - checked;
        // Example: checked at 1000 and now 50000 gives an age of 49000, under 86400, so the stored
        // server is reused. A negative age or an index outside 0..2 forces a probe.
        if (!request.ProbeNow && stored >= 0 && stored < ServerCount && age >= 0 && age < StoredChoiceLifetimeSeconds) {
            SetPreferredServer(Servers().GroupHost(group), ServerHost(Servers().Hosts(), group, stored));
            report.Groups.append({group, stored + 1, ssStored, checked, {}});
            continue;
        }
        report.Groups.append(ProbeGroup(settings, group, now));
        // The remaining groups are skipped once the application starts terminating during a probe.
        if (ApplicationTerminating())
            return report;
    }
    return report;
}
