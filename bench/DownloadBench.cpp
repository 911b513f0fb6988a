// A verified 1 GiB download with TFileDownload against `curl -o` of the same file from the same
// loopback update server; the same download with a pinned key (the manifest's signature fetched and
// checked, the file's SHA-256 computed beside its CRC-32) against the one without; and 40 small
// files through four workers against the pacing floor.
// Usage: download_bench UPDATE_SERVER_PROGRAM [scratch folder] [size in MiB]
#include "BenchSupport.h"
#include "check/FileHash.h"
#include "check/Sha256Hash.h"
#include "downloads/HostPacing.h"
#include "downloads/ParallelDownloads.h"
#include "servers/ServerTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Figures of one run: wall time, processor time (user plus system) and peak resident memory in
// MiB.
struct TRunFigures {
    double WallSeconds = 0;
    double CpuSeconds = 0;
    double PeakMiB = 0;
};

// Whole seconds plus microseconds, for example 2 s and 500000 us give 2.5.
double Seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// RUSAGE_SELF counts every thread of this process but not its children, so curl's time has to come
// from wait4 instead.
double CpuOfSelf()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// wait4 returns the child's own resource use, so the processor time and peak memory here are
// curl's, not this process's; the wall time includes the fork.
TRunFigures RunCurl(const QString& url, const QString& output)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        const QByteArray target = QFile::encodeName(output);
        const QByteArray address = url.toUtf8();
        ::execlp("curl", "curl", "-s", "-o", target.constData(), address.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    TRunFigures figures;
    figures.WallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.CpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    figures.PeakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "curl failed\n");
    return figures;
}

// curl followed by the flush to disk that the worker does before it moves a file into place.
TRunFigures RunCurlDurable(const QString& url, const QString& output)
{
    // The start is taken again here, so the wall time spans both curl and the fsync and replaces
    // the one RunCurl measured.
    const auto start = std::chrono::steady_clock::now();
    TRunFigures figures = RunCurl(url, output);
    const double cpuBefore = CpuOfSelf();
    QFile file(output);
    if (file.open(QIODevice::ReadOnly))
        ::fsync(file.handle());
    figures.WallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Only this process's share of the fsync is added to curl's processor time; the peak memory
    // stays curl's.
    figures.CpuSeconds += CpuOfSelf() - cpuBefore;
    return figures;
}

// Runs one TFileDownload to the end and measures it. The processor time is this whole process's
// difference, worker thread included.
TRunFigures RunWorker(const QString& host, const QString& path, const QString& output, int64_t size, const QString& hash,
                      const QString& sha256 = {})
{
    // Pacing is reset before each download, so a request from the previous run does not delay this
    // start.
    ResetHostPacing();
    const double cpuBefore = CpuOfSelf();
    const auto start = std::chrono::steady_clock::now();
    TFileDownload worker(host, path, output, 30000, size, hash);
    // The keyed runs pass the digest computed at start-up, the others pass their own argument.
    worker.SetRequiredSha256(sha256);
    worker.start();
    worker.wait();
    TRunFigures figures;
    figures.WallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.CpuSeconds = CpuOfSelf() - cpuBefore;
    // ru_maxrss never falls, so this is the process's peak so far, not the peak of this run alone.
    figures.PeakMiB = bench::PeakResidentMiB();
    if (!worker.ErrorText.isEmpty())
        std::fprintf(stderr, "download failed: %s\n", qPrintable(worker.ErrorText));
    return figures;
}

// The manifest that lists the file, fetched as the window fetches it: with keys, its signature
// from the same server is fetched and checked too.
TRunFigures RunManifestFetch(const QString& output, const QList<TSigningKey>& keys)
{
    ResetHostPacing();
    const double cpuBefore = CpuOfSelf();
    const auto start = std::chrono::steady_clock::now();
    // The manifest is fetched from the same loopback host as the file, with no expected size (-1)
    // and no hash.
    TFileDownload worker("127.0.0.3", "/updater.xml", output, 4000, -1, QString());
    worker.Signature.Keys = keys;
    worker.start();
    worker.wait();
    TRunFigures figures;
    figures.WallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.CpuSeconds = CpuOfSelf() - cpuBefore;
    // With keys, success also needs SignedAt above zero, so an unsigned result is reported as a
    // failure.
    if (!worker.ErrorText.isEmpty() || (!keys.isEmpty() && worker.SignedAt <= 0))
        std::fprintf(stderr, "manifest fetch failed: %s\n", qPrintable(worker.ErrorText));
    return figures;
}

// Runs the minisign command; false when it failed.
bool Minisign(const QStringList& arguments)
{
    QProcess tool;
    tool.start("minisign", arguments);
    // Standard input is closed, so a tool that reads it gets end of input instead of waiting.
    tool.closeWriteChannel();
    // True only if the tool ends within 60 s, normally, with exit code 0.
    return tool.waitForFinished(60000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

TRunFigures Sum(const TRunFigures& a, const TRunFigures& b)
{
    // Times add up, but peaks do not, so the larger peak is kept.
    return {a.WallSeconds + b.WallSeconds, a.CpuSeconds + b.CpuSeconds, std::max(a.PeakMiB, b.PeakMiB)};
}

void Print(const char* name, const TRunFigures& figures, double mib)
{
    // Speed is MiB over wall time: 1024 MiB in 2 s prints 512 MiB/s.
    std::printf("%-28s wall %7.3f s  %8.1f MiB/s  cpu %6.3f s  peak memory %7.1f MiB\n", name, figures.WallSeconds,
                mib / figures.WallSeconds, figures.CpuSeconds, figures.PeakMiB);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: download_bench UPDATE_SERVER [scratch] [MiB]\n");
        // Exit code 2 tells a usage error apart from a failed run (1).
        return 2;
    }
    const QString scratch = (argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath()) + "/qelbix-download-bench";
    const int64_t sizeMiB = argc > 3 ? std::atoll(argv[3]) : 1024;
    const QString content = scratch + "/content";
    const QString local = scratch + "/local";
    QDir().mkpath(content + "/files");
    QDir().mkpath(local);

    const int64_t size = sizeMiB * 1048576;
    // A file already at this size is kept, so reruns with the same size skip writing 1 GiB.
    bench::WriteRandomFile(content + "/files/big.zip", size, 7);
    const QString hash = HashText(FileHash(content + "/files/big.zip"));
    const QString sha256 = FileSha256(content + "/files/big.zip");
    // A manifest listing the file, signed with a key made here by the minisign command.
    {
        QFile manifest(content + "/updater.xml");
        if (!manifest.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        // .arg(size) fills %1, then .arg(hash, sha256) fills %2 and %3.
        manifest.write(QStringLiteral("<?xml version=\"1.0\"?><Config><Updater/><Products><Product name=\"Bench\" language=\"en\">"
                                      "<File save=\"big.zip\" size=\"%1\" hash=\"%2\" url=\"/files/big.zip\" sha256=\"%3\"/>"
                                      "</Product></Products></Config>")
                           .arg(size)
                           .arg(hash, sha256)
                           .toUtf8());
    }
    // Old keys are removed so each run makes a new pair and signs with it.
    QFile::remove(scratch + "/bench.pub");
    QFile::remove(scratch + "/bench.key");
    // The signing runs only if making the key pair succeeded.
    if (!Minisign({"-G", "-W", "-p", scratch + "/bench.pub", "-s", scratch + "/bench.key"}) ||
        !Minisign({"-S", "-s", scratch + "/bench.key", "-m", content + "/updater.xml"})) {
        std::fprintf(stderr, "the minisign command failed (Debian package minisign)\n");
        return 1;
    }
    QList<TSigningKey> keys;
    {
        QFile publicKey(scratch + "/bench.pub");
        if (!publicKey.open(QIODevice::ReadOnly))
            return 1;
        keys << ParseSigningKey(QString::fromUtf8(publicKey.readAll()));
    }
    for (int i = 0; i < 40; ++i)
        bench::WriteRandomFile(content + QStringLiteral("/files/small%1.dll").arg(i), 1048576, static_cast<uint32_t>(100 + i));

    QProcess server;
    server.start(QString::fromLocal8Bit(argv[1]), {"--root", content});
    if (!server.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the update server did not start\n");
        return 1;
    }
    const QString banner = QString::fromLocal8Bit(server.readAllStandardOutput());
    // The port is the text after the first "port " in the server's first output, trimmed; a banner
    // ending in "port 8080" gives 8080, and text that is not a number gives 0.
    const uint16_t port = static_cast<uint16_t>(banner.section("port ", 1).trimmed().toUInt());
    Servers().Configure({"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"}, port);
    SetDownloadConnectionLimit();
    std::printf("serving %lld MiB on port %u; scratch %s\n", static_cast<long long>(sizeMiB), port, qPrintable(scratch));

    // Warm everything once: the page cache of the served file, the code paths, fresh memory.
    const QString url = QStringLiteral("http://127.0.0.3:%1/files/big.zip").arg(port);
    // Warm-up runs whose figures are thrown away, one of each kind, the keyed worker included.
    RunCurl(url, local + "/curl.zip");
    RunWorker("127.0.0.3", "/files/big.zip", local + "/worker.zip", size, hash);
    RunWorker("127.0.0.3", "/files/big.zip", local + "/worker.zip", size, hash, sha256);

    constexpr int Runs = 3;
    // The best run is chosen by wall time, and the whole struct is kept, so its processor time and
    // peak belong to that fastest run.
    TRunFigures curlBest{1e300, 0, 0};
    TRunFigures workerBest{1e300, 0, 0};
    TRunFigures durableBest{1e300, 0, 0};
    TRunFigures unkeyedBest{1e300, 0, 0};
    TRunFigures keyedBest{1e300, 0, 0};
    TRunFigures signedManifestBest{1e300, 0, 0};
    for (int round = 0; round < Runs; ++round) {
        // Both outputs are removed before each run, so every download writes a new file.
        QFile::remove(local + "/curl.zip");
        QFile::remove(local + "/worker.zip");
        const TRunFigures durable = RunCurlDurable(url, local + "/curl.zip");
        QFile::remove(local + "/curl.zip");
        const TRunFigures curl = RunCurl(url, local + "/curl.zip");
        const TRunFigures worker = RunWorker("127.0.0.3", "/files/big.zip", local + "/worker.zip", size, hash);
        if (curl.WallSeconds < curlBest.WallSeconds)
            curlBest = curl;
        if (worker.WallSeconds < workerBest.WallSeconds)
            workerBest = worker;
        if (durable.WallSeconds < durableBest.WallSeconds)
            durableBest = durable;
    }
    // The same download without a key and with one, one right after the other, in alternating
    // order; the best of each counts.
    constexpr int KeyRuns = 5;
    for (int round = 0; round < KeyRuns; ++round) {
        // Even rounds run the keyed download first, odd rounds second: round 0 gives with key then
        // without, round 1 without then with.
        for (const bool withKey : {round % 2 == 0, round % 2 != 0}) {
            QFile::remove(local + "/worker.zip");
            const TRunFigures manifest = RunManifestFetch(local + "/updater.xml", withKey ? keys : QList<TSigningKey>{});
            const TRunFigures total =
                Sum(manifest, RunWorker("127.0.0.3", "/files/big.zip", local + "/worker.zip", size, hash, withKey ? sha256 : QString()));
            TRunFigures& best = withKey ? keyedBest : unkeyedBest;
            if (total.WallSeconds < best.WallSeconds)
                best = total;
            // The signed manifest fetch is also kept apart, to show the cost of the signature
            // alone.
            if (withKey && manifest.WallSeconds < signedManifestBest.WallSeconds)
                signedManifestBest = manifest;
        }
    }
    const double mib = static_cast<double>(sizeMiB);
    Print("curl -o (unverified)", curlBest, mib);
    Print("curl -o, then fsync", durableBest, mib);
    Print("TFileDownload (verified)", workerBest, mib);
    // Curl's time over ours, so a value above 1 means TFileDownload was faster.
    std::printf("speed ratio TFileDownload / curl: %.2f (goal >= 1.0)\n", curlBest.WallSeconds / workerBest.WallSeconds);
    // Our processor time counts the whole process; curl's comes from wait4 for its own process.
    std::printf("cpu ratio   TFileDownload / curl: %.2f (goal <= 1.2)\n", workerBest.CpuSeconds / curlBest.CpuSeconds);
    std::printf("speed ratio TFileDownload / (curl -o, then fsync): %.2f (both on disk when they end)\n",
                durableBest.WallSeconds / workerBest.WallSeconds);
    // Compares the last file the worker wrote, in the keyed rounds, with the last one curl wrote.
    std::printf("same bytes: %s\n", FileHash(local + "/worker.zip") == FileHash(local + "/curl.zip") ? "yes" : "NO");
    Print("without a key: manifest, file", unkeyedBest, mib);
    Print("with a key: signed, SHA-256", keyedBest, mib);
    std::printf("signed manifest fetch alone: %.1f ms\n", signedManifestBest.WallSeconds * 1000);
    std::printf("time ratio with / without a key: %.3f (goal <= 1.10)\n", keyedBest.WallSeconds / unkeyedBest.WallSeconds);
    // Dividing by the GiB moved makes the extra time per GiB: 0.6 s more over 1024 MiB prints
    // 0.600.
    std::printf("cpu ratio  with / without a key: %.3f; the key costs %.3f s of processor time per GiB\n",
                keyedBest.CpuSeconds / unkeyedBest.CpuSeconds, (keyedBest.CpuSeconds - unkeyedBest.CpuSeconds) / (mib / 1024));

    // Forty 1 MiB files through four workers at Server 2: 40 requests 0.5 s apart.
    ResetHostPacing();
    std::deque<int> jobs;
    for (int i = 0; i < 40; ++i)
        jobs.push_back(i);
    std::vector<std::unique_ptr<TFileDownload>> running;
    const auto start = std::chrono::steady_clock::now();
    int failures = 0;
    while (!jobs.empty() || !running.empty()) {
        // New workers start whenever fewer than four are running, until the queue is empty.
        while (running.size() < 4 && !jobs.empty()) {
            const int i = jobs.front();
            jobs.pop_front();
            const QString name = QStringLiteral("small%1.dll").arg(i);
            // The expected hash is read again from the served copy as each job starts.
            auto worker = std::make_unique<TFileDownload>("127.0.0.3", "/files/" + name, local + "/" + name, 8000, 1048576,
                                                          HashText(FileHash(content + "/files/" + name)));
            worker->start();
            running.push_back(std::move(worker));
        }
        // Finished workers are found by polling every 20 ms, so the measured batch time can be up
        // to about 20 ms late.
        QThread::msleep(20);
        for (auto it = running.begin(); it != running.end();) {
            if ((*it)->isFinished()) {
                failures += (*it)->ErrorText.isEmpty() ? 0 : 1;
                // Erasing destroys the worker only after isFinished, so no running thread is
                // destroyed.
                it = running.erase(it);
            } else {
                ++it;
            }
        }
    }
    const double batchSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // 40 requests 0.5 s apart make 39 gaps, a floor of 19.5 s; a batch of 19.7 s is then about
    // 1.03 % above it.
    const double floor = 39 * 0.5;
    std::printf("40 x 1 MiB, four workers, Server 2: %.3f s against the pacing floor %.1f s: %.2f %% above (goal < 1 %%), %d failed\n",
                batchSeconds, floor, (batchSeconds / floor - 1) * 100, failures);

    // The server is asked to stop and given up to 5 s to end before the program returns.
    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
