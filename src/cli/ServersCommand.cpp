/*
 * Runs the "servers" command. It asks SelectServersAutomatically for a report built from the
 * stored configuration and from the command line's server choice and probe flag. It then writes
 * that report twice: as translated text lines, and as JSON. Each group in the report gets one
 * heading line naming its server and why it was chosen, followed by one indented line per probed
 * server. The same data goes out as a "server-group" event and is also gathered into the final
 * result object. The run fails when any group is left without a server.
 */
#include "ServersCommand.h"

#include "ExitCodes.h"
#include "HeadlessSession.h"
#include "servers/ServerSelection.h"
#include "shell/PlaceholderText.h"
#include "shell/UiLanguages.h"

#include <QDateTime>
#include <QJsonArray>

namespace {

// Indexed by server number minus one; ServerLabel checks the range 1 to 3 before indexing.
const char* const ServerLabels[] = {"Server 1", "Server 2", "Server 3"};

// Servers 1 to 3 get a translated label; any other number, such as 0 or 4, falls back to its bare
// number text, so ServerLabels is never read out of range.
QString ServerLabel(int server)
{
    return server >= 1 && server <= 3 ? Translate(QString::fromLatin1(ServerLabels[server - 1])) : QString::number(server);
}

// Group 0 is shown as the scripts group and every other value as the bot group, matching the
// "scripts"/"bot" words the JSON gets in RunServersCommand.
QString GroupName(int group)
{
    return Translate(group == 0 ? QStringLiteral("Scripts server") : QStringLiteral("Bot server"));
}

// Untranslated words for the JSON "source" field, so scripts can compare them whatever the
// interface language; ssNone and any unlisted value give "none".
QString SourceWord(TSelectionSource source)
{
    switch (source) {
    case ssManual:
        return QStringLiteral("manual");
    case ssStored:
        return QStringLiteral("stored");
    case ssProbed:
        return QStringLiteral("probed");
    case ssNone:
        break;
    }
    return QStringLiteral("none");
}

// Untranslated words for the JSON "result" field; prFailed and any unlisted value give "failed".
QString ResultWord(TProbeResult result)
{
    switch (result) {
    case prAnswered:
        return QStringLiteral("answered");
    case prOutOfDate:
        return QStringLiteral("out-of-date");
    case prStopped:
        return QStringLiteral("stopped");
    case prFailed:
        break;
    }
    return QStringLiteral("failed");
}

// The text after the group name: the server and the reason given by its source. A stored choice
// also shows when it was made, from ChosenAt in seconds since the epoch, formatted as local time.
QString ChosenText(const TGroupSelection& group)
{
    switch (group.Source) {
    case ssManual:
        return FillPlaceholders(Translate(QStringLiteral("%s, chosen by you")), {ServerLabel(group.Server)});
    case ssStored:
        return FillPlaceholders(Translate(QStringLiteral("%s, the fastest up-to-date server at %s")),
                                {ServerLabel(group.Server),
                                 QDateTime::fromSecsSinceEpoch(group.ChosenAt).toString(QStringLiteral("yyyy-MM-dd HH:mm"))});
    case ssProbed:
        return FillPlaceholders(Translate(QStringLiteral("%s, the fastest up-to-date server now")), {ServerLabel(group.Server)});
    case ssNone:
        break;
    }
    return Translate(QStringLiteral("none: no server answered with up-to-date content"));
}

// Only an answered probe shows its time; a failed one shows the error text the probe carried.
QString ProbeText(const TServerProbeReport& probe)
{
    switch (probe.Result) {
    case prAnswered:
        return FillPlaceholders(Translate(QStringLiteral("answered in %d ms")), {QString::number(probe.ElapsedMs)});
    case prOutOfDate:
        return Translate(QStringLiteral("answered with out-of-date content"));
    case prStopped:
        return Translate(QStringLiteral("no answer in time"));
    case prFailed:
        break;
    }
    return FillPlaceholders(Translate(QStringLiteral("failed: %s")), {probe.Error});
}

}  // namespace

int RunServersCommand(THeadlessSession& session)
{
    // The command line's server choice and probe flag apply to this run in place of the stored
    // ones.
    const TServerSelectionReport report =
        SelectServersAutomatically(session.Config(), {session.Request().Server, session.Request().ProbeNow});
    // Checked before any output, so an interrupted selection prints no partial report.
    if (session.Interrupted())
        return session.Finish(heInterrupted, QStringLiteral("interrupted"));
    THeadlessOutput& out = session.Output();
    // A choice of 0 means automatic; any other value is printed as a server label.
    out.Line(Translate(QStringLiteral("Server choice: ")) +
             (report.Choice == 0 ? Translate(QStringLiteral("Automatic")) : ServerLabel(report.Choice)));
    // Starts true, so an empty Groups list counts as served and ends in heDone.
    bool everyGroupServed = true;
    QJsonArray groups;
    for (const TGroupSelection& group : report.Groups) {
        // A single group with ssNone makes the whole run fail, but every group is still printed.
        everyGroupServed = everyGroupServed && group.Source != ssNone;
        out.Line(GroupName(group.Group) + QStringLiteral(": ") + ChosenText(group));
        QJsonArray probes;
        for (const TServerProbeReport& probe : group.Probes) {
            out.Line(QStringLiteral("  ") + ServerLabel(probe.Server) + QStringLiteral(": ") + ProbeText(probe));
            QJsonObject fields{{QStringLiteral("server"), probe.Server},
                               {QStringLiteral("result"), ResultWord(probe.Result)},
                               {QStringLiteral("elapsedMs"), static_cast<qint64>(probe.ElapsedMs)}};
            // The error field is added only for a failed probe.
            if (probe.Result == prFailed)
                fields.insert(QStringLiteral("error"), probe.Error);
            probes.append(fields);
        }
        // The same object goes to the live event and to the final groups array, so both carry
        // identical fields.
        const QJsonObject fields{{QStringLiteral("group"), group.Group == 0 ? QStringLiteral("scripts") : QStringLiteral("bot")},
                                 {QStringLiteral("server"), group.Server},
                                 {QStringLiteral("source"), SourceWord(group.Source)},
                                 {QStringLiteral("chosenAt"), static_cast<qint64>(group.ChosenAt)},
                                 {QStringLiteral("probes"), probes}};
        out.Event(QStringLiteral("server-group"), fields);
        groups.append(fields);
    }
    return session.Finish(everyGroupServed ? heDone : heFailure, everyGroupServed ? QStringLiteral("done") : QStringLiteral("failed"),
                          {{QStringLiteral("choice"), report.Choice}, {QStringLiteral("groups"), groups}});
}
