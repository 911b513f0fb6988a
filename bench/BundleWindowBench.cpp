// The window's responsiveness during a whole full ZIP run through the real window, offscreen,
// against the loopback update server: the archive's download, the check, extract and install
// passes, until the run ends (the follow-up check is not counted). Reports the longest gap between
// ticks of a 10 ms timer on the window's thread, in all and per stage, beside the same timer with
// the process idle for as long, and the machine's load.
// Usage: bundle_window_bench [scratch folder] [size in MiB] [file count]
#include "BenchSupport.h"
#include "BundleBenchArchive.h"
#include "WindowBench.h"
#include "check/FileHash.h"
#include "ui/CheckHandlers.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <chrono>
#include <cstdio>

namespace {

enum TStage : int { stDownload = 0, stExtract = 1, stInstall = 2 };
const char* const StageNames[] = {"download", "extract and verify", "install"};

QString LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(u' ', 0, 2) : QStringLiteral("?");
}

// The longest gap between ticks of a 10 ms timer, per stage of the run, while the run lasts.
class TStageGaps {
public:
    explicit TStageGaps(TmainForm& form) : FForm(form)
    {
        FTicker.setInterval(10);
        QObject::connect(&FTicker, &QTimer::timeout, [this] {
            if (FForm.FDownloading) {
                double& longest = FLongest[FStage];
                longest = std::max(longest, static_cast<double>(FSinceTick.nsecsElapsed()) / 1e6);
            }
            FSinceTick.restart();
        });
        // A row going from waiting to active starts the extraction, from verified to active the
        // installation.
        QObject::connect(&form.FState.Files, &QAbstractItemModel::dataChanged, [this] {
            const TFileRowsModel& rows = FForm.FState.Files;
            for (int row = 0; row < rows.Count(); ++row) {
                const QString name = rows.Name(row);
                const TZipState state = rows.ZipState(name);
                const TZipState before = FStates.value(name, zsWaiting);
                if (state == zsProcessing && before == zsWaiting)
                    FStage = std::max(FStage, stExtract);
                else if (state == zsProcessing && before == zsExtracted)
                    FStage = stInstall;
                FStates.insert(name, state);
            }
        });
    }
    void Start()
    {
        FStage = stDownload;
        FStates.clear();
        FLongest = {};
        FTicker.start();
        FSinceTick.start();
    }
    void Stop() { FTicker.stop(); }
    double Longest(TStage stage) const { return FLongest[stage]; }
    double Longest() const { return *std::max_element(FLongest.begin(), FLongest.end()); }

private:
    TmainForm& FForm;
    QTimer FTicker;
    QElapsedTimer FSinceTick;
    TStage FStage = stDownload;
    QMap<QString, TZipState> FStates;
    std::array<double, 3> FLongest{};
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    Q_INIT_RESOURCE(logos);
    const QString folder = (argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath()) + QStringLiteral("/qelbix-bundle-window-bench");
    const int64_t sizeMiB = argc > 2 ? std::atoll(argv[2]) : 1024;
    const int count = argc > 3 ? std::atoi(argv[3]) : 20;
    const QString install = folder + QStringLiteral("/install");
    const QString content = folder + QStringLiteral("/content");
    QDir(install).removeRecursively();
    QDir().mkpath(content + QStringLiteral("/zip"));
    qputenv("LOCALAPPDATA", QFile::encodeName(folder + QStringLiteral("/appdata")));
    // The work folder goes below the cache folder, here on the scratch volume beside the product.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(folder + QStringLiteral("/cache")));

    const QString url = QStringLiteral("/zip/bench-%1MiB-%2.zip").arg(sizeMiB).arg(count);
    const QString archive = content + url;
    const QList<TBundleFile> files = bench::PrepareBundle(folder, archive, sizeMiB << 20, count);
    const QString product = QStringLiteral("Bench - Full ZIP");
    QByteArray manifest = "<?xml version=\"1.0\" encoding=\"utf-8\"?><Config><Products><Product name=\"" + product.toUtf8() +
                          "\" language=\"en\" zipUrl=\"" + url.toUtf8() + "\" zipSize=\"" + QByteArray::number(QFileInfo(archive).size()) +
                          "\" zipHash=\"" + HashText(FileHash(archive)).toUtf8() + "\">";
    for (const TBundleFile& file : files)
        manifest += "<File save=\"" + file.Save.toUtf8() + "\" size=\"" + file.SizeText.toUtf8() + "\" hash=\"" + file.Hash.toUtf8() +
                    "\" url=\"/files/" + file.Save.toUtf8() + "\"/>";
    manifest += "</Product></Products></Config>";
    QFile manifestFile(content + QStringLiteral("/updater.xml"));
    if (!manifestFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    manifestFile.write(manifest);
    manifestFile.close();
    std::printf("archive %.1f MiB holding %lld MiB in %d files\n", static_cast<double>(QFileInfo(archive).size()) / 1048576.0,
                static_cast<long long>(sizeMiB), count);

    TBenchWindow window(install, content);
    TmainForm& form = window.Form();
    TStageGaps gaps(form);
    constexpr int Runs = 2;
    double worst[3] = {0, 0, 0};
    double worstIdle = 0;
    bool complete = true;
    for (int round = 0; round < Runs; ++round) {
        QDir(install + QStringLiteral("/data")).removeRecursively();
        form.FState.Manifests.Clear();
        window.Pick(product, true);
        if (round > 0)
            CheckProduct(form, product, ptScript);
        const QString loadBefore = LoadAverage();
        gaps.Start();
        QElapsedTimer run;
        run.start();
        form.btnLoad->click();  // the run, then the follow-up check
        gaps.Stop();
        const double seconds = static_cast<double>(run.elapsed()) / 1000.0;
        const double idle = IdleLongestGapMs(seconds);
        complete = complete && form.FState.Files.Count() == 0 && QDir(folder + QStringLiteral("/cache/QelbixUpdater")).isEmpty();
        std::printf("round %d: %.2f s with the follow-up check; longest tick gap %.1f ms (download %.1f, extract and verify %.1f, "
                    "install %.1f), %.1f ms while idle; load %s -> %s; status \"%s\"\n",
                    round + 1, seconds, gaps.Longest(), gaps.Longest(stDownload), gaps.Longest(stExtract), gaps.Longest(stInstall), idle,
                    qPrintable(loadBefore), qPrintable(LoadAverage()), qPrintable(form.lblStatus->StatusText()));
        for (int stage = 0; stage < 3; ++stage)
            worst[stage] = std::max(worst[stage], gaps.Longest(static_cast<TStage>(stage)));
        worstIdle = std::max(worstIdle, idle);
    }
    std::printf("longest gap between 10 ms timer ticks during the full ZIP run: %.1f ms (goal < 50): %s %.1f, %s %.1f, %s %.1f; "
                "%.1f ms with this process idle; peak memory of the process %.1f MiB\n",
                std::max({worst[0], worst[1], worst[2]}), StageNames[0], worst[0], StageNames[1], worst[1], StageNames[2], worst[2],
                worstIdle, bench::PeakResidentMiB());
    QDir(install).removeRecursively();
    return complete ? 0 : 1;
}
