// Kills the update helper at many points of a replacement and checks after every kill that the
// installed updater is the whole old or the whole new build, executable, and that it runs; then
// that the next helper run tidies up what was left and installs as usual.
//
//   helper_kill_driver [--count N] [--seed S] [--work FOLDER]
//
// N kills (default: $QELBIX_KILL_COUNT, else 48). Two of every three kills happen right after a
// logged step of the helper, sweeping all steps of a good and of a rolled-back run in a shuffled
// order; the third comes from outside (SIGKILL) at a random moment of a run. Exit code 0 when every
// kill passed.
#include "platform/NamedEvent.h"
#include "HelperWorkspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <random>
#include <sys/stat.h>

namespace {

constexpr int BoundMs = 90000;
const QString StepMark = QStringLiteral(" update helper: ");

struct TOptions {
    int Count = 48;
    unsigned Seed = 20240611;
    QString Work;
};

struct TKillPoint {
    QByteArray Behaviour;  // of the new build: "signal" (installed) or "exit" (rolled back)
    int Step = 0;          // kill after this logged step; 0 for a kill from outside
    int DelayMs = 0;
};

void Say(const QString& line)
{
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

// Readiness events of killed runs stay in the system; the log names them.
void RemoveLeftEvents(const THelperWorkspace& workspace)
{
    static const QRegularExpression name(QStringLiteral("Qelbix-Ready-\\{[0-9A-F-]+\\}"));
    auto matches = name.globalMatch(workspace.Log());
    while (matches.hasNext())
        RemoveNamedEvent(matches.next().captured(0));
}

int StepsLogged(const THelperWorkspace& workspace)
{
    return static_cast<int>(workspace.Log().count(StepMark));
}

struct TRun {
    bool Killed = false;
    int ExitCode = -1;
};

// One helper run, cut short at the point, or left alone without one.
TRun RunHelper(const THelperWorkspace& workspace, const TKillPoint* point)
{
    QProcess helper;
    QStringList environment;
    if (point != nullptr && point->Step > 0)
        environment << QStringLiteral("QELBIX_HELPER_TEST_KILL_AT=%1").arg(point->Step);
    workspace.StartHelper(helper, workspace.Arguments(EndedProcessId()), environment);
    if (!helper.waitForStarted(BoundMs))
        return {};
    if (point != nullptr && point->Step == 0) {
        QThread::msleep(static_cast<unsigned long>(point->DelayMs));
        helper.kill();
    }
    helper.waitForFinished(BoundMs);
    return {helper.exitStatus() == QProcess::CrashExit, helper.exitCode()};
}

// The installed updater after a kill: which whole build it is ("old", "new"), or what is wrong.
QString CheckInstalled(const THelperWorkspace& workspace, const QByteArray& oldBuild, const QByteArray& newBuild,
                       QString& problem)
{
    struct stat state {};
    if (::lstat(QFile::encodeName(workspace.Target()).constData(), &state) != 0 || !S_ISREG(state.st_mode)) {
        problem = QStringLiteral("the installed updater is missing or not a regular file");
        return {};
    }
    if ((state.st_mode & 0100) == 0) {
        problem = QStringLiteral("the installed updater is not executable");
        return {};
    }
    const QByteArray bytes = FileBytes(workspace.Target());
    const QString which = bytes == oldBuild ? QStringLiteral("old") : bytes == newBuild ? QStringLiteral("new") : QString();
    if (which.isEmpty()) {
        problem = QStringLiteral("the installed updater is neither whole build (%1 bytes)").arg(bytes.size());
        return {};
    }
    QProcess probe;
    probe.start(workspace.Target(), {QStringLiteral("--probe")});
    if (!probe.waitForFinished(BoundMs) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0 ||
        QString::fromLocal8Bit(probe.readAllStandardOutput()).trimmed() != which) {
        problem = QStringLiteral("the installed %1 build does not run").arg(which);
        return {};
    }
    return which;
}

// The next self-update, with a fresh private folder: it must tidy up and install.
QString CheckNextRun(THelperWorkspace& workspace)
{
    const QByteArray nextBuild = THelperWorkspace::BuildBytes("next", "signal");
    workspace.UsePrivateFolder(QStringLiteral("Qelbix-SelfUpdate-next"));
    if (!workspace.Download(nextBuild))
        return QStringLiteral("cannot lay out the next update");
    const TRun run = RunHelper(workspace, nullptr);
    RemoveLeftEvents(workspace);
    if (run.Killed || run.ExitCode != 0)
        return QStringLiteral("the next helper run ended with %1").arg(run.ExitCode);
    if (FileBytes(workspace.Target()) != nextBuild)
        return QStringLiteral("the next helper run did not install its build");
    for (const QString& leftover : {workspace.Target() + QStringLiteral(".update-backup"),
                                    workspace.Target() + QStringLiteral(".update-part"), workspace.PrivateFolder()}) {
        if (QFileInfo::exists(leftover))
            return QStringLiteral("%1 is still there after the next run").arg(leftover);
    }
    return {};
}

bool ParseOptions(const QStringList& arguments, TOptions& options)
{
    bool ok = true;
    const QString fromEnvironment = qEnvironmentVariable("QELBIX_KILL_COUNT");
    if (!fromEnvironment.isEmpty())
        options.Count = fromEnvironment.toInt(&ok);
    for (int i = 1; ok && i < arguments.size(); ++i) {
        const QString value = arguments.value(i + 1);
        if (arguments[i] == QLatin1String("--count"))
            options.Count = value.toInt(&ok);
        else if (arguments[i] == QLatin1String("--seed"))
            options.Seed = value.toUInt(&ok);
        else if (arguments[i] == QLatin1String("--work"))
            options.Work = value;
        else
            ok = false;
        ++i;
    }
    return ok && options.Count > 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    TOptions options;
    if (!ParseOptions(application.arguments(), options)) {
        std::fputs("usage: helper_kill_driver [--count N] [--seed S] [--work FOLDER]\n", stderr);
        return 2;
    }
    QTemporaryDir scratch;
    const QString work = options.Work.isEmpty() ? scratch.path() : options.Work;
    const QByteArray oldBuild = THelperWorkspace::BuildBytes("old", "signal");

    // One undisturbed run of each kind: how many steps it logs and how long it takes here.
    std::vector<TKillPoint> points;
    qint64 spanMs = 1;
    for (const QByteArray& behaviour : {QByteArray("signal"), QByteArray("exit")}) {
        const THelperWorkspace workspace(work + QStringLiteral("/calibrate-") + QString::fromLatin1(behaviour));
        workspace.Install(oldBuild);
        workspace.Download(THelperWorkspace::BuildBytes("new", behaviour));
        QElapsedTimer elapsed;
        elapsed.start();
        const TRun run = RunHelper(workspace, nullptr);
        spanMs = std::max(spanMs, elapsed.elapsed());
        RemoveLeftEvents(workspace);
        const int expected = behaviour == "signal" ? 0 : 1;
        if (run.Killed || run.ExitCode != expected) {
            Say(QStringLiteral("calibration run (%1) ended with %2:\n%3")
                    .arg(QString::fromLatin1(behaviour)).arg(run.ExitCode).arg(workspace.Log()));
            return 1;
        }
        for (int step = 1; step <= StepsLogged(workspace); ++step)
            points.push_back({behaviour, step, 0});
    }
    std::mt19937 random(options.Seed);
    std::shuffle(points.begin(), points.end(), random);

    int failures = 0;
    int fixedKills = 0;
    QMap<QString, int> found;
    for (int round = 0; round < options.Count; ++round) {
        TKillPoint point;
        if (round % 3 == 2) {
            point.Behaviour = random() % 2 == 0 ? "signal" : "exit";
            point.DelayMs = static_cast<int>(random() % static_cast<unsigned>(spanMs + spanMs / 2 + 1));
        } else {
            point = points[static_cast<std::size_t>(fixedKills++) % points.size()];
        }
        const QString where = point.Step > 0 ? QStringLiteral("after step %1").arg(point.Step)
                                             : QStringLiteral("from outside after %1 ms").arg(point.DelayMs);
        const QString label = QStringLiteral("kill %1 (%2 build, %3)").arg(round + 1).arg(QString::fromLatin1(point.Behaviour), where);

        THelperWorkspace workspace(work + QStringLiteral("/run-%1").arg(round + 1));
        const QByteArray newBuild = THelperWorkspace::BuildBytes("new", point.Behaviour);
        workspace.Install(oldBuild);
        if (!workspace.Download(newBuild)) {
            Say(label + QStringLiteral(": cannot lay out the update"));
            ++failures;
            continue;
        }
        const TRun run = RunHelper(workspace, &point);
        RemoveLeftEvents(workspace);
        if (point.Step > 0 && !run.Killed) {
            Say(label + QStringLiteral(": the helper was not killed (exit %1)").arg(run.ExitCode));
            ++failures;
            continue;
        }
        QString problem;
        const QString which = CheckInstalled(workspace, oldBuild, newBuild, problem);
        if (problem.isEmpty())
            problem = CheckNextRun(workspace);
        const QString outcome = run.Killed ? QStringLiteral("killed, left the %1 build").arg(which)
                                           : QStringLiteral("finished first (exit %1), left the %2 build").arg(run.ExitCode).arg(which);
        if (!problem.isEmpty()) {
            Say(label + QStringLiteral(": FAILED: ") + problem + QStringLiteral("\n") + workspace.Log());
            ++failures;
            continue;
        }
        ++found[run.Killed ? which : QStringLiteral("finished")];
        Say(label + QStringLiteral(": ") + outcome);
    }
    Say(QStringLiteral("helper kill test: %1 kills, %2 at fixed steps of %3; left the old build %4 times, the new %5 "
                       "times, finished first %6 times; %7 failed")
            .arg(options.Count).arg(fixedKills).arg(points.size())
            .arg(found.value("old")).arg(found.value("new")).arg(found.value("finished")).arg(failures));
    // A sweep that never cut a run on both sides of the rename would prove little.
    if (fixedKills >= static_cast<int>(points.size()) && (found.value("old") == 0 || found.value("new") == 0)) {
        Say(QStringLiteral("the kills never left both builds installed"));
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
