/*
 * Runs the headless updater program from a test installation and reads its standard output as JSON
 * events, one object per line. InstallHeadlessProgram copies the built program in and writes a
 * deployment.xml whose hosts are loopback addresses on the given port. THeadlessProcess starts the
 * program, reads events while it runs through WaitForEvent, and Finish collects the rest.
 * RunHeadless does start and finish in one go.
 */
#include "HeadlessRun.h"

#include "TestFiles.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Finish allows the program this long before it kills it and fails the test.
constexpr int RunLimitMs = 90000;

QString ProgramIn(const QString& folder)
{
    return folder + QStringLiteral("/qelbix-update");
}

}  // namespace

QList<QJsonObject> THeadlessRun::Events() const
{
    QList<QJsonObject> events;
    // Empty lines, including the one after the final newline, are skipped; every other line must
    // parse as a JSON object.
    for (const QByteArray& line : Out.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            ADD_FAILURE() << "not a JSON object: " << line.constData();
            continue;
        }
        events << document.object();
    }
    return events;
}

QJsonObject THeadlessRun::Summary() const
{
    QJsonObject summary;
    // A later summary replaces an earlier one, so the last one wins.
    for (const QJsonObject& event : Events()) {
        if (event.value(QStringLiteral("event")) == QLatin1String("summary"))
            summary = event;
    }
    return summary;
}

void InstallHeadlessProgram(const QString& folder, uint16_t port)
{
    // The old copy is removed first because QFile::copy does not overwrite an existing file.
    QFile::remove(ProgramIn(folder));
    ASSERT_TRUE(QFile::copy(QStringLiteral(HEADLESS_PROGRAM), ProgramIn(folder)));
    // Both %1 markers take the same port: the one in the attribute and the one in the website
    // link.
    WriteBytes(folder + QStringLiteral("/deployment.xml"),
               QStringLiteral("<deployment port=\"%1\">"
                              "<host role=\"scripts-server1\">127.0.0.1</host><host role=\"bot-server1\">127.0.0.2</host>"
                              "<host role=\"server2\">127.0.0.3</host><host role=\"server3\">127.0.0.4</host>"
                              "<link role=\"website\">http://127.0.0.1:%1</link></deployment>")
                   .arg(port)
                   .toUtf8());
}

THeadlessRun RunHeadless(const QString& folder, const QStringList& arguments)
{
    THeadlessProcess program;
    program.Start(folder, arguments);
    return program.Finish();
}

THeadlessProcess::~THeadlessProcess()
{
    // A process still running when the object goes, as after a failed assertion, is killed so no
    // program outlives the test.
    if (FProcess.state() != QProcess::NotRunning) {
        FProcess.kill();
        FProcess.waitForFinished(10000);
    }
}

void THeadlessProcess::Start(const QString& folder, const QStringList& arguments)
{
    FProcess.setWorkingDirectory(folder);
    FProcess.start(ProgramIn(folder), arguments);
    if (!FProcess.waitForStarted(30000))
        ADD_FAILURE() << "qelbix-update did not start: " << FProcess.errorString().toStdString();
}

bool THeadlessProcess::WaitForEvent(const std::function<bool(const QJsonObject&)>& wanted)
{
    const QDeadlineTimer deadline(60000);
    for (;;) {
        // FRead moves past each complete line, so no line is examined twice across calls; an
        // incomplete last line waits in FOut for more output. Lines that do not parse are skipped
        // here, unlike in Events.
        for (qsizetype end = FOut.indexOf('\n', FRead); end >= 0; end = FOut.indexOf('\n', FRead)) {
            const QJsonDocument document = QJsonDocument::fromJson(FOut.mid(FRead, end - FRead));
            FRead = end + 1;
            if (document.isObject() && wanted(document.object()))
                return true;
        }
        if (FProcess.state() == QProcess::NotRunning || deadline.hasExpired())
            return false;
        // Each wait lasts at most one second, so the end of the process and the deadline are
        // checked again soon.
        FProcess.waitForReadyRead(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 1000)));
        FOut += FProcess.readAllStandardOutput();
    }
}

void THeadlessProcess::Signal(int signal)
{
    ::kill(static_cast<pid_t>(FProcess.processId()), signal);
}

THeadlessRun THeadlessProcess::Finish()
{
    THeadlessRun run;
    if (!FProcess.waitForFinished(RunLimitMs)) {
        ADD_FAILURE() << "qelbix-update did not end in time";
        FProcess.kill();
        FProcess.waitForFinished(10000);
    }
    // FOut already holds what WaitForEvent read, so Out is the whole output in order.
    run.Out = FOut + FProcess.readAllStandardOutput();
    run.Err = FProcess.readAllStandardError();
    // A crash or a kill gives -1 rather than the exit code.
    run.ExitCode = FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1;
    return run;
}
