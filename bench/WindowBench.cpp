/*
 * A benchmark harness that runs the real main window against a local update server. TBenchWindow
 * starts the server, points every configured host at it, writes a settings file into the install
 * folder, then builds the form and pumps events until its startup has loaded. Pick drives the
 * product box and the full ZIP box. ScriptsManifest builds manifest text for that server to serve.
 * TTickGaps and IdleLongestGapMs measure how long the event loop goes without running a 10 ms
 * timer.
 */
#include "WindowBench.h"

#include "servers/ServerTable.h"
#include "ui/MainWindowStartup.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <chrono>
#include <stdexcept>

TBenchWindow::TBenchWindow(const QString& install, const QString& content) : FServer(content)
{
    QString error;
    // The server must be running before the hosts are configured, because Configure is given its
    // Port().
    if (!FServer.Start(0, &error))
        throw std::runtime_error(error.toStdString());
    // All four loopback hosts get the same port, so whichever host the window picks reaches this
    // one server.
    Servers().Configure({QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.4")},
                        FServer.Port());
    QDir().mkpath(install + QStringLiteral("/Settings"));
    QFile settings(install + QStringLiteral("/Settings/updaterConfig.xml"));
    if (!settings.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write the settings");
    settings.write("<config><products/><preferences><setting section=\"ServerSelection\" name=\"ManualServer\" value=\"1\"/>"
                   "</preferences></config>");
    settings.close();
    FForm = std::make_unique<TmainForm>();
    FStartup = new TMainWindowStartup(*FForm, {QStringLiteral("--skip-self-update")}, install + QStringLiteral("/QelbixNet Updater"));
    FStartup->FormCreate();
    FStartup->ShowStartupSplash();
    QElapsedTimer waited;
    waited.start();
    // Events are handled in slices of up to 20 ms until the form reports its startup loaded or
    // 60000 ms pass; a timeout throws.
    while (!FForm->FStartupLoaded && waited.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!FForm->FStartupLoaded)
        throw std::runtime_error("the window did not start");
}

TBenchWindow::~TBenchWindow()
{
    // The form is destroyed while the server still runs; the server is stopped only afterwards.
    FForm.reset();
    FServer.Stop();
}

void TBenchWindow::Pick(const QString& product, bool fullZip)
{
    FForm->cbSelectProduct->showPopup();
    FForm->cbSelectProduct->setCurrentIndex(FForm->FState.Products.IndexOf(product));
    FForm->cbSelectProduct->hidePopup();
    // The box is clicked only when its state differs from the wanted one, so a click always lands
    // it on fullZip.
    if (FForm->FBundleCheck->isChecked() != fullZip)
        FForm->FBundleCheck->click();
}

// The three lists are read in parallel by index, so hashes and sizes need at least as many entries
// as saves. Each url is "/files/" plus the last path segment, so "sub/a.txt" is served as
// "/files/a.txt".
QByteArray ScriptsManifest(const QString& product, const QStringList& saves, const QStringList& hashes, const QList<qint64>& sizes)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"utf-8\"?><Config><Products><Product name=\"" + product.toUtf8() +
                      "\" language=\"en\">";
    for (qsizetype i = 0; i < saves.size(); ++i) {
        text += "<File save=\"" + saves[i].toUtf8() + "\" size=\"" + QByteArray::number(sizes[i]) + "\" hash=\"" +
                hashes[i].toUtf8() + "\" url=\"/files/" + saves[i].section(u'/', -1).toUtf8() + "\"/>";
    }
    return text + "</Product></Products></Config>";
}

TTickGaps::TTickGaps(std::function<bool()> counts) : FCounts(std::move(counts))
{
    FTicker.setInterval(10);
    QObject::connect(&FTicker, &QTimer::timeout, [this] {
        if (!FCounts || FCounts())
            FLongest = std::max(FLongest, static_cast<double>(FSinceTick.nsecsElapsed()) / 1e6);
        // The clock restarts on every tick, counted or not, so an uncounted gap never carries into
        // the next one.
        FSinceTick.restart();
    });
}

void TTickGaps::Start()
{
    FLongest = 0;
    FTicker.start();
    // Starting the clock here makes the first gap run from Start to the first tick.
    FSinceTick.start();
}

double IdleLongestGapMs(double seconds)
{
    TTickGaps gaps;
    gaps.Start();
    const auto start = std::chrono::steady_clock::now();
    // Events are handled, waiting up to 10 ms each time for more, until the given seconds pass on
    // the steady clock.
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return gaps.LongestMs();
}
