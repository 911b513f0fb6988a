// The window's responsiveness while the download batch fetches big files from loopback: the
// longest gap between ticks of a 10 ms timer on the window's thread, against the same timer with
// the process idle for as long (what the machine's other load causes on its own).
// Usage: download_batch_bench [folder] [file count] [file size in MiB]
#include "BenchSupport.h"
#include "WindowBench.h"
#include "check/FileHash.h"
#include "ui/CheckHandlers.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdio>

// Fetches big files in one download batch through the window and measures the window thread's
// longest tick gap during it, twice, against an idle baseline of the same length.
int main(int argc, char** argv)
{
    // Offscreen is used only when the caller has not chosen a platform, so the window can run
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    Q_INIT_RESOURCE(logos);
    const QString folder = (argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath()) + QStringLiteral("/qelbix-batch-bench");
    const int count = argc > 2 ? std::atoi(argv[2]) : 4;
    // The size is given in MiB and made bytes here; by default 256 MiB per file.
    const int64_t size = (argc > 3 ? std::atoll(argv[3]) : 256) * 1048576;
    const QString install = folder + QStringLiteral("/install");
    const QString content = folder + QStringLiteral("/content");
    // The install folder starts empty, so every listed file is missing and must be downloaded.
    QDir(install).removeRecursively();
    QDir().mkpath(content + QStringLiteral("/files"));
    qputenv("LOCALAPPDATA", (folder + QStringLiteral("/appdata")).toUtf8());

    std::printf("preparing %d files of %lld MiB in %s\n", count, static_cast<long long>(size >> 20), qPrintable(content));
    QStringList saves;
    QStringList hashes;
    QList<qint64> sizes;
    for (int i = 0; i < count; ++i) {
        saves << QStringLiteral("big%1.bin").arg(i);
        const QString path = content + QStringLiteral("/files/") + saves.last();
        // Each file gets its own seed; the hash is taken from the served copy, so it matches the
        // bytes the server sends.
        bench::WriteRandomFile(path, size, static_cast<uint32_t>(1000 + i));
        hashes << HashText(FileHash(path));
        sizes << size;
    }
    const QString product = QStringLiteral("Bench - Big files");
    QFile manifest(content + QStringLiteral("/updater.xml"));
    if (!manifest.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    manifest.write(ScriptsManifest(product, saves, hashes, sizes));
    manifest.close();

    TBenchWindow window(install, content);
    TmainForm& form = window.Form();
    constexpr int Runs = 2;
    double worstGap = 0;
    double worstIdleGap = 0;
    bool complete = true;
    for (int round = 0; round < Runs; ++round) {
        // Removing the installed copies every round gives the second batch the same work as the
        // first.
        for (const QString& save : saves)
            QFile::remove(install + u'/' + save);
        form.FState.Manifests.Clear();
        window.Pick(product);
        if (round > 0)
            CheckProduct(form, product, ptScript);
        // Ticks count only while FDownloading is true, so the check that follows the batch does
        // not add to the gap.
        TTickGaps gaps([&form] { return form.FDownloading; });  // the batch, not the check after it
        gaps.Start();
        // A single timed run of the click; the time covers the whole click, including what runs
        // after the batch, while the gap covers only the downloading.
        const double seconds = bench::BestSeconds(1, [&] { form.btnLoad->click(); });
        const double gap = gaps.LongestMs();
        // The idle baseline lasts as long as the round, so both figures see the machine's other
        // load for the same span.
        const double idleGap = IdleLongestGapMs(seconds);
        // A round counts as complete only if the file list is empty afterwards; one failing round
        // makes the exit code 1.
        complete = complete && form.FState.Files.Count() == 0;
        // Throughput is count times size over the round's time: 4 x 256 MiB in 2 s prints 512
        // MiB/s.
        std::printf("round %d: %d x %lld MiB in %.2f s (%.0f MiB/s), longest tick gap %.1f ms, %.1f ms while idle, status \"%s\"\n",
                    round + 1, count, static_cast<long long>(size >> 20), seconds, static_cast<double>(size) * count / 1048576.0 / seconds,
                    gap, idleGap, qPrintable(form.lblStatus->StatusText()));
        worstGap = std::max(worstGap, gap);
        worstIdleGap = std::max(worstIdleGap, idleGap);
    }
    std::printf("longest gap between 10 ms timer ticks during the batch: %.1f ms (goal < 50); %.1f ms with this process idle\n",
                worstGap, worstIdleGap);
    QDir(install).removeRecursively();
    return complete ? 0 : 1;
}
