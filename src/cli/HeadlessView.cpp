/*
 * Turns the workflows' view calls into headless output: the status and running files become live
 * lines on a terminal, file starts and ends become events or lines, and progress is reported on
 * timers while a download runs. Error statuses set flags, and each run's done and failed files are
 * kept, for the commands to read after a workflow returns. ProcessEvents, which the workflows call
 * while they work, is where progress and live redraws happen. Every timed report goes through Due,
 * and EndLive resets the live timer so the next draw is not held back.
 */
#include "HeadlessView.h"

#include "downloads/DownloadRate.h"
#include "platform/Clock.h"
#include "platform/StopSignals.h"
#include "shell/PlaceholderText.h"
#include "shell/UiLanguages.h"
#include "shell/WorkflowState.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QThread>

namespace {

// The live lines follow the work smoothly without costing it; JSON reports progress at most once
// a second and plain lines, meant for logs, every few seconds.
constexpr uint64_t LiveIntervalMs = 100;
constexpr uint64_t JsonProgressIntervalMs = 1000;
constexpr uint64_t PlainProgressIntervalMs = 5000;

// True and stamps the time when first is set or the interval has passed; with last 1000 and
// interval 1000, a tick of 1500 returns false and a tick of 2000 returns true and stores 2000.
bool Due(uint64_t& last, uint64_t interval, bool first)
{
    const uint64_t now = TickMs();
    if (!first && now - last < interval)
        return false;
    last = now;
    return true;
}

QJsonObject FileFields(const QString& name, const QString& destination)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("path"), destination}};
}

}  // namespace

void THeadlessView::SetStatusText(const QString& text)
{
    // The text is kept even when ShowLive skips a redraw inside its interval, so the next redraw
    // shows it.
    FStatus = text;
    ShowLive();
}

void THeadlessView::ShowErrorStatus(const QString& message, const QString& detail)
{
    // Errors raised by work that a stop cut short are neither reported nor flagged.
    if (StopRequested())
        return;  // what a stop cuts short is no error
    const QString checkFailed = Translate(QStringLiteral("Status: error while checking for updates"));
    // The source texts end with a blank, trimmed here so they match inside a message; comparing
    // with translated texts keeps the tests working in each interface language the workflows use.
    const QString botDown = Translate(QStringLiteral("Bot server unavailable. ")).trimmed();
    const QString scriptsDown = Translate(QStringLiteral("Scripts server unavailable. ")).trimmed();
    // The flags only accumulate; only ForgetErrors clears them.
    FCheckFailed = FCheckFailed || message.startsWith(checkFailed);
    FServerUnavailable = FServerUnavailable || message.contains(botDown) || message.contains(scriptsDown);

    const QString statusPrefix = Translate(QStringLiteral("Status: "));
    QString text = message;
    // "Timeout" becomes "Status: Timeout", while a message already starting with the prefix in any
    // case is kept as it is.
    if (!text.startsWith(statusPrefix, Qt::CaseInsensitive))
        text = statusPrefix + text;
    if (!detail.isEmpty())
        text += u' ' + detail;
    const bool serverTrouble = message.startsWith(checkFailed) || message.startsWith(botDown) || message.startsWith(scriptsDown);
    // The --server advice is given at most once per view, however many server errors follow.
    if (serverTrouble && !FAdviceGiven) {
        text += u' ' + Translate(QStringLiteral("Try another server with --server 1, 2 or 3."));
        FAdviceGiven = true;
    }
    // The error also becomes the status, so live lines and plain progress show it.
    FStatus = text;
    FOut.Error(text);
}

void THeadlessView::ForgetErrors()
{
    FCheckFailed = false;
    FServerUnavailable = false;
}

void THeadlessView::SetProgress(TProgressBarId bar, const TProgressState& state)
{
    // Only stored; ReportProgress reads the total bar when it reports.
    FBars[bar] = state;
}

void THeadlessView::ResetProgress()
{
    FBars[pbProgress] = {};
    FBars[pbTotal] = {};
}

void THeadlessView::DownloadStarted()
{
    // Resetting here makes DoneFiles and FailedFiles describe only the latest run, and clearing
    // FProgressReported makes that run's first progress report immediate.
    FDownloading = true;
    FDownloadEnd.reset();
    FServerRejected = false;
    FRunning.clear();
    FDone.clear();
    FFailed.clear();
    FTransfers.clear();
    FFileRun = false;
    FProgressReported = false;
}

void THeadlessView::DownloadEnded(TDownloadEnd end, bool serverRejected)
{
    FDownloading = false;
    // The done and failed lists are kept so the command can summarise the run after it returns.
    FDownloadEnd = end;
    FServerRejected = serverRejected;
    FRunning.clear();
    FTransfers.clear();
    EndLive();
}

void THeadlessView::FileStarted(const QString& name, const QString& destination, int64_t size)
{
    FRunning.append({name, destination, size, {}});
    QJsonObject fields = FileFields(name, destination);
    fields.insert(QStringLiteral("size"), static_cast<qint64>(size));
    FOut.Event(QStringLiteral("file-started"), fields);
    // Plain output has no live lines, so the start of each file gets its own line there.
    if (FOut.Mode() == omPlain)
        FOut.Line(FillPlaceholders(Translate(QStringLiteral("Downloading %s (%s)")), {name, FormatFileSize(size)}));
    ShowLive(true);
}

void THeadlessView::FilesProgress(const QList<TFileTransfer>& running, int64_t currentBytes, int64_t totalBytes)
{
    // Only stored; ProcessEvents reports it on its timers, and FFileRun switches ReportProgress to
    // per-file fields.
    FTransfers = running;
    FCurrentBytes = currentBytes;
    FTotalBytes = totalBytes;
    FFileRun = true;
}

void THeadlessView::FileEnded(const QString& name, const QString& destination, TFileEnd end, const QString& error)
{
    // The size comes from the running entry with the same name, the first one found; a name not
    // running leaves -1.
    TReportedFile file{name, destination, -1, error};
    for (qsizetype i = 0; i < FRunning.size(); ++i) {
        if (FRunning[i].Name == name) {
            file.Size = FRunning[i].Size;
            FRunning.removeAt(i);
            break;
        }
    }
    ShowLive(true);  // without the file, before its line goes above the live lines
    QJsonObject fields = FileFields(name, destination);
    switch (end) {
    case feDone:
        FDone.append(file);
        fields.insert(QStringLiteral("size"), static_cast<qint64>(file.Size));
        FOut.Event(QStringLiteral("file-done"), fields);
        FOut.Line(FillPlaceholders(Translate(QStringLiteral("Downloaded %s")), {name}));
        break;
    case feFailed:
        FFailed.append(file);
        fields.insert(QStringLiteral("error"), error);
        FOut.Event(QStringLiteral("file-failed"), fields);
        // In JSON the file-failed event alone reports the failure.
        if (!FOut.Json())
            FOut.Error(FillPlaceholders(Translate(QStringLiteral("Failed %s: %s")), {name, error}));
        break;
    // Stopped files go into neither the done nor the failed list.
    case feStopped:
        FOut.Event(QStringLiteral("file-stopped"), fields);
        FOut.Line(FillPlaceholders(Translate(QStringLiteral("Stopped %s")), {name}));
        break;
    }
}

void THeadlessView::ShowMessage(TViewMessage kind, const QString& text)
{
    if (FOut.Json()) {
        FOut.Event(QStringLiteral("message"), {{QStringLiteral("kind"), kind == vmNotice ? QStringLiteral("notice") : QStringLiteral("error")},
                                               {QStringLiteral("text"), text}});
        return;
    }
    // A multi-line message is written one error line per line.
    for (const QString& line : text.split(u'\n'))
        FOut.Error(line);
}

void THeadlessView::ProcessEvents()
{
    // Pending Qt events run first; progress is reported only during a download, and the live
    // redraw is rate-limited by ShowLive.
    QCoreApplication::processEvents();
    if (FDownloading)
        ReportProgress();
    ShowLive();
}

void THeadlessView::Pause(int milliseconds)
{
    // Blocks the thread; no events are processed during the pause.
    QThread::msleep(static_cast<unsigned long>(milliseconds));
}

bool THeadlessView::StopRequested() const
{
    return StopSignalCount() > 0;
}

void THeadlessView::ReportProgress()
{
    if (FOut.Json()) {
        // The first report of a run goes out at once; after that JSON reports at most once a
        // second and plain output every five seconds.
        if (!Due(FLastJsonProgress, JsonProgressIntervalMs, !FProgressReported))
            return;
        FProgressReported = true;
        QJsonObject fields{{QStringLiteral("status"), FStatus}};
        if (FFileRun) {
            QJsonArray files;
            for (const TFileTransfer& transfer : FTransfers) {
                files.append(QJsonObject{{QStringLiteral("name"), transfer.Name},
                                         {QStringLiteral("received"), static_cast<qint64>(transfer.Received)},
                                         {QStringLiteral("size"), static_cast<qint64>(transfer.Expected)}});
            }
            fields.insert(QStringLiteral("finished"), FBars[pbTotal].Position);
            fields.insert(QStringLiteral("count"), FBars[pbTotal].Maximum);
            fields.insert(QStringLiteral("bytes"), static_cast<qint64>(FCurrentBytes));
            fields.insert(QStringLiteral("totalBytes"), static_cast<qint64>(FTotalBytes));
            fields.insert(QStringLiteral("files"), files);
        } else {
            // A full ZIP run: its one bar, from 0 to its maximum.
            fields.insert(QStringLiteral("position"), FBars[pbTotal].Position);
            fields.insert(QStringLiteral("maximum"), FBars[pbTotal].Maximum);
        }
        FOut.Event(QStringLiteral("progress"), fields);
    } else if (FOut.Mode() == omPlain && !FStatus.isEmpty()) {
        if (Due(FLastPlainProgress, PlainProgressIntervalMs, !FProgressReported)) {
            FProgressReported = true;
            FOut.Line(FStatus);
        }
    }
}

void THeadlessView::ShowLive(bool now)
{
    if (FOut.Mode() != omLive || !Due(FLastLive, LiveIntervalMs, now))
        return;
    QStringList lines;
    // Each running file shows its progress text from the state, or its size when the state has
    // none.
    for (const TReportedFile& file : FRunning) {
        const std::optional<QString> text = FState.Files.ProgressText(file.Name);
        lines << QStringLiteral("  ") + file.Name + QStringLiteral("  ") + text.value_or(FormatFileSize(file.Size));
    }
    if (!FStatus.isEmpty())
        lines << FStatus;
    FOut.SetLive(lines);
}

void THeadlessView::EndLive()
{
    // With the stamp at zero, the next ShowLive passes Due at once instead of waiting out the
    // interval.
    FLastLive = 0;
    FOut.ClearLive();
}
