// The check of a script product of many small current files through the real window (offscreen):
// manifest parsing, paths, the local scan, the file list, the status line and the event pumping,
// against a plain read of the same files in the same run.
// Usage: check_workflow_bench [folder] [file count] [file size in KiB]
#include "BenchSupport.h"
#include "WindowBench.h"
#include "check/FileHash.h"
#include "check/LocalFileScan.h"
#include "ui/CheckHandlers.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    Q_INIT_RESOURCE(logos);
    const QString folder = (argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath()) + QStringLiteral("/qelbix-check-bench");
    const int count = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int64_t size = (argc > 3 ? std::atoll(argv[3]) : 64) * 1024;
    const QString install = folder + QStringLiteral("/install");
    const QString content = folder + QStringLiteral("/content");
    QDir().mkpath(install + QStringLiteral("/files"));
    QDir().mkpath(content);
    qputenv("LOCALAPPDATA", (folder + QStringLiteral("/appdata")).toUtf8());

    std::printf("preparing %d files of %lld KiB in %s\n", count, static_cast<long long>(size / 1024), qPrintable(install));
    QStringList saves;
    QStringList paths;
    QStringList hashes;
    QList<qint64> sizes;
    for (int i = 0; i < count; ++i) {
        saves << QStringLiteral("files/file%1.dat").arg(i);
        paths << install + u'/' + saves.last();
        bench::WriteRandomFile(paths.last(), size, static_cast<uint32_t>(i));
        hashes << HashText(FileHash(paths.last()));  // warms the cache; every file is current
        sizes << size;
    }
    const QString product = QStringLiteral("Bench - Many files");
    QFile manifest(content + QStringLiteral("/updater.xml"));
    if (!manifest.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    manifest.write(ScriptsManifest(product, saves, hashes, sizes));
    manifest.close();

    TBenchWindow window(install, content);
    window.Pick(product);  // the first check also fetches the manifest, which the cache keeps
    TmainForm& form = window.Form();
    const auto plainReadAll = [&] {
        for (const QString& path : paths)
            bench::PlainRead(path, FileHashChunkSize);
    };
    plainReadAll();

    // The three take turns, so that the machine's other load falls on each alike.
    constexpr int Runs = 7;
    double plainSeconds = 1e300;
    double scanSeconds = 1e300;
    double checkSeconds = 1e300;
    for (int round = 0; round < Runs; ++round) {
        plainSeconds = std::min(plainSeconds, bench::BestSeconds(1, plainReadAll));
        scanSeconds = std::min(scanSeconds, bench::BestSeconds(1, [&] { RunLocalScan(paths, hashes); }));
        checkSeconds = std::min(checkSeconds, bench::BestSeconds(1, [&] { CheckProduct(form, product, ptScript); }));
    }
    const double mib = static_cast<double>(size) * count / 1048576.0;
    std::printf("plain read          : %8.3f s  %8.1f MiB/s\n", plainSeconds, mib / plainSeconds);
    std::printf("local scan alone    : %8.3f s  %8.1f MiB/s\n", scanSeconds, mib / scanSeconds);
    std::printf("check in the window : %8.3f s  %8.1f MiB/s  (%d rows, status \"%s\")\n", checkSeconds, mib / checkSeconds,
                form.FState.Files.Count(), qPrintable(form.lblStatus->StatusText()));
    std::printf("ratio check / plain read: %.3f (goal >= 0.85); the check costs %.1f ms more than its scan\n",
                plainSeconds / checkSeconds, (checkSeconds - scanSeconds) * 1000);
    return form.FState.Files.Count() == 0 ? 0 : 1;
}
