// Kills a real process at random moments while it writes, and checks after every kill that each
// target is its old or its new whole file and that the next start works: a settings save, the
// first start's settings file, a download's final move, and the full ZIP install pass on one
// volume and across two.
//
//   kill_driver [--count N] [--seed S] [--scenario NAME]
//
// N kills in all (default: $QELBIX_KILL_COUNT, else 40), shared in turn by the scenarios of
// KillScenarios(). The last line gives the counts; exit code 0 when every kill passed.
#include "KillScenarios.h"
#include "UpdateServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>
#include <random>

namespace {

// Bound on each wait for the child: for its first output, and for its end after the kill.
constexpr int BoundMs = 60000;

// Defaults, overwritten first by QELBIX_KILL_COUNT and then by the arguments. The same Seed gives
// the same sequence of kill delays.
struct TOptions {
    int Count = 40;
    unsigned Seed = 20261212;
    QString Scenario;
};

// Tallies for one scenario. Kills counts every attempt, and each attempt adds one to exactly one
// of Old, New, Other or Failed.
struct TCounts {
    int Kills = 0;
    int Old = 0;
    int New = 0;
    int Other = 0;  // outcomes beyond old and new, such as some files new and others old
    int Failed = 0;
};

// Flushes after each line so the report stays in order when stdout is a pipe.
void Say(const QString& line)
{
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

// Returns a pointer into the static list that KillScenarios() keeps, so the pointer stays usable
// for the whole run. Returns null for an unknown name.
const TKillScenario* FindScenario(const QString& name)
{
    for (const TKillScenario& scenario : KillScenarios()) {
        if (scenario.Name == name)
            return &scenario;
    }
    return nullptr;
}

// Keeps the number of the last "round " line; mid(6) skips that six-character prefix. For example,
// "round 1\nround 2\n" splits into "round 1", "round 2" and "" and gives 2.
int LastRound(const QByteArray& output)
{
    int last = 0;
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("round "))
            last = line.mid(6).toInt();
    }
    return last;
}

// Starts the child, waits until its first round is under way, kills it after the delay. The last
// round it announced, or -1 with the problem.
int KillChild(const TKillScenario& scenario, const TKillWorkspace& workspace, int delayUs, QString& problem)
{
    // The child is this same executable. main sees "--child" and runs the scenario's RunChild with
    // the folder and port passed as arguments.
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), scenario.Name, workspace.Folder, QString::number(workspace.Port)});
    QByteArray output;
    // The delay counts from the first announcement, so that each kill falls after the child has
    // finished its setup. waitForReadyRead fails on a timeout or when the child exits.
    while (!output.contains("round 1\n")) {
        if (!child.waitForReadyRead(BoundMs)) {
            child.kill();
            child.waitForFinished(BoundMs);
            problem = QStringLiteral("the child never started its first round: ") + QString::fromLocal8Bit(child.readAllStandardError());
            return -1;
        }
        output += child.readAllStandardOutput();
    }
    // Blocks this thread for between 0 and MaxDelayMs*1000 microseconds while the child keeps
    // writing.
    QThread::usleep(static_cast<unsigned long>(delayUs));
    // On Unix this sends SIGKILL, so the child gets no chance to tidy up and whatever it was
    // writing stays as it was.
    child.kill();
    if (!child.waitForFinished(BoundMs)) {
        problem = QStringLiteral("the child did not end after the kill");
        return -1;
    }
    // Picks up the announcements made between the wait above and the kill, so LastRound sees the
    // round that was in progress.
    output += child.readAllStandardOutput();
    // A normal exit means the child returned by itself, for example with ChildFailed's code 3
    // after a failed round. That counts as a problem and not as a kill.
    if (child.exitStatus() != QProcess::CrashExit) {
        problem = QStringLiteral("the child ended by itself (%1): %2").arg(child.exitCode()).arg(QString::fromLocal8Bit(child.readAllStandardError()));
        return -1;
    }
    return LastRound(output);
}

// Reads flags in pairs of name and value, stopping at the first bad one. A flag with no value
// reads as "", which fails the number parse. The environment is read first so that --count
// overrides it. A count of zero or less is rejected.
bool ParseOptions(const QStringList& arguments, TOptions& options)
{
    bool ok = true;
    if (const QString fromEnvironment = qEnvironmentVariable("QELBIX_KILL_COUNT"); !fromEnvironment.isEmpty())
        options.Count = fromEnvironment.toInt(&ok);
    for (int i = 1; ok && i < arguments.size(); i += 2) {
        const QString value = arguments.value(i + 1);
        if (arguments[i] == QLatin1String("--count"))
            options.Count = value.toInt(&ok);
        else if (arguments[i] == QLatin1String("--seed"))
            options.Seed = value.toUInt(&ok);
        else if (arguments[i] == QLatin1String("--scenario"))
            ok = FindScenario(options.Scenario = value) != nullptr;
        else
            ok = false;
    }
    return ok && options.Count > 0;
}

}  // namespace

// One executable plays two roles: it is the driver, and with --child it is the process that gets
// killed.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    // The child takes the scenario name, the workspace folder and the port. An unknown name exits
    // with 2. Otherwise the child runs RunChild until the kill ends it.
    if (arguments.value(1) == QLatin1String("--child")) {
        const TKillScenario* scenario = FindScenario(arguments.value(2));
        if (scenario == nullptr)
            return 2;
        return scenario->RunChild({arguments.value(3), static_cast<uint16_t>(arguments.value(4).toUInt())});
    }

    TOptions options;
    if (!ParseOptions(arguments, options)) {
        std::fputs("usage: kill_driver [--count N] [--seed S] [--scenario NAME]\n", stderr);
        return 2;
    }
    // Never empty: either no name was given, or ParseOptions checked that the name exists. This
    // keeps the modulo below from dividing by zero.
    QList<const TKillScenario*> scenarios;
    for (const TKillScenario& scenario : KillScenarios()) {
        if (options.Scenario.isEmpty() || scenario.Name == options.Scenario)
            scenarios << &scenario;
    }

    // scratch holds one folder per kill, and content is the tree that the update server serves.
    QTemporaryDir scratch;
    QTemporaryDir content;
    TUpdateServer server(content.path());
    QString error;
    // The server is started with 0, and the workspaces take the port it reports from Port().
    if (!scratch.isValid() || !content.isValid() || !server.Start(0, &error)) {
        Say(QStringLiteral("cannot set up: ") + error);
        return 1;
    }
    // Publishes versions 0 and 1 at the paths VersionUrl names, with the same 256 KiB of bytes the
    // child computes, so that the child's hash check passes.
    QDir().mkpath(content.filePath(QStringLiteral("kill")));
    for (int version : {0, 1}) {
        QFile file(content.filePath(QStringLiteral("kill/v%1.dll").arg(version)));
        if (!file.open(QIODevice::WriteOnly) || file.write(VersionBytes(QStringLiteral("download"), version, 256 * 1024)) != 256 * 1024) {
            Say(QStringLiteral("cannot publish the download"));
            return 1;
        }
    }

    // Seeded from the options, so a run with the same seed repeats its delays.
    std::mt19937 random(options.Seed);
    QMap<QString, TCounts> counts;
    int failures = 0;
    for (int round = 0; round < options.Count; ++round) {
        // Scenarios take turns. With five scenarios and 40 kills, each gets 8.
        const TKillScenario& scenario = *scenarios[round % scenarios.size()];
        // A fresh kill-N folder per kill keeps one kill's leftovers out of the next kill's check.
        const TKillWorkspace workspace{scratch.filePath(QStringLiteral("kill-%1").arg(round + 1)), server.Port()};
        QDir().mkpath(workspace.Folder);
        scenario.Prepare(workspace);
        // The delay is uniform in whole microseconds from 0 to MaxDelayMs*1000. For example, a
        // MaxDelayMs of 40 gives random() % 40001, that is 0 to 40000 us.
        const int delayUs = static_cast<int>(random() % static_cast<unsigned>(scenario.MaxDelayMs * 1000 + 1));

        QString problem;
        QString outcome;
        const int lastRound = KillChild(scenario, workspace, delayUs, problem);
        // Check runs only when the child announced a round. At -1 the problem from KillChild
        // stands and lastRound is shown as -1.
        if (lastRound >= 1)
            problem = scenario.Check(workspace, lastRound, outcome);
        TCounts& count = counts[scenario.Name];
        ++count.Kills;
        const QString label = QStringLiteral("kill %1 (%2, after %3 us, in round %4)")
                                  .arg(round + 1).arg(scenario.Name).arg(delayUs).arg(lastRound);
        if (!problem.isEmpty()) {
            ++count.Failed;
            ++failures;
            Say(label + QStringLiteral(": FAILED: ") + problem);
        } else {
            // Any passing outcome other than "old" or "new", such as the bundle's "partly new",
            // counts as Other.
            ++(outcome == QLatin1String("old") ? count.Old : outcome == QLatin1String("new") ? count.New : count.Other);
            Say(label + QStringLiteral(": left the ") + outcome + QStringLiteral(" file"));
        }
        // The across-volumes scenario removes its own folder under /dev/shm in CheckBundle,
        // because that folder lies outside the workspace.
        QDir(workspace.Folder).removeRecursively();
    }
    server.Stop();

    int kills = 0;
    // QMap iterates in key order, so the summary lists the scenarios alphabetically.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        kills += it->Kills;
        Say(QStringLiteral("%1: %2 kills, left the old file %3 times, the new %4, partly new %5; %6 failed")
                .arg(it.key()).arg(it->Kills).arg(it->Old).arg(it->New).arg(it->Other).arg(it->Failed));
    }
    Say(QStringLiteral("kill test: %1 kills, %2 failed").arg(kills).arg(failures));
    return failures == 0 ? 0 : 1;
}
