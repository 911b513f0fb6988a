/*
 * Helpers shared by the benchmark programs: timing a body over several runs, reading a file
 * without looking at its bytes, reading this process's peak memory, writing seeded pseudo-random
 * files, and a thread that keeps one core busy while a TBusyCore object lives. The functions hold
 * no state between them except the read buffer that PlainRead keeps across calls. TakeBusyOption
 * removes "--busy" from the arguments, and the caller decides whether to make a TBusyCore for the
 * run.
 */
#include "BenchSupport.h"

#include <QFile>

#include <algorithm>
#include <fcntl.h>
#include <random>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace bench {

double BestSeconds(int runs, const std::function<void()>& body)
{
    // The huge start value means the first run always replaces it; if runs is zero or less, 1e300
    // is returned.
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        body();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

int64_t PlainRead(const QString& path, std::size_t chunkSize)
{
    // The buffer is static and only grows, so later calls reuse it and no allocation or first
    // touch of pages falls inside a timed read.
    static std::vector<unsigned char> buffer;
    if (buffer.size() < chunkSize) {
        buffer.assign(chunkSize, 1);  // touched once before any timing
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path.toStdString());
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    int64_t total = 0;
    for (;;) {
        // A count of zero (end of file) and of -1 (failed read) both end the loop, and the total
        // read so far is returned.
        const ssize_t count = ::read(fd, buffer.data(), chunkSize);
        if (count <= 0)
            break;
        total += count;
    }
    ::close(fd);
    return total;
}

double PeakResidentMiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in KiB, so 524288 becomes 512.0 MiB.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void WriteRandomFile(const QString& path, int64_t size, uint32_t seed)
{
    QFile file(path);
    // A file that already has the requested size is kept as it is, so reruns skip the writing.
    if (file.exists() && file.size() == size)
        return;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    std::mt19937 random(seed);
    // 1 << 18 words of four bytes make 1 MiB per refill; the last write is cut to what remains, so
    // 2.5 MiB is written as 1, 1 and 0.5 MiB.
    std::vector<uint32_t> block(1 << 18);
    for (int64_t written = 0; written < size;) {
        for (uint32_t& word : block)
            word = random();
        const int64_t count = std::min<int64_t>(size - written, static_cast<int64_t>(block.size() * sizeof(uint32_t)));
        file.write(reinterpret_cast<const char*>(block.data()), count);
        written += count;
    }
}

TBusyCore::TBusyCore()
    : FSpinner([this] {
          // The volatile counter keeps the compiler from removing the empty loop, so the core
          // really stays busy.
          volatile uint64_t spin = 0;
          while (!FStop.load(std::memory_order_relaxed))
              spin = spin + 1;
      })
{
}

TBusyCore::~TBusyCore()
{
    // The flag is set before the join; without it the spinning loop never ends and the join blocks
    // forever.
    FStop = true;
    FSpinner.join();
}

QStringList TakeBusyOption(int argc, char** argv, bool& busy)
{
    QStringList arguments;
    busy = false;
    // The loop starts at zero, so the program name stays first in the returned list; every
    // "--busy" is dropped, not only the first.
    for (int i = 0; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QLatin1String("--busy"))
            busy = true;
        else
            arguments << argument;
    }
    return arguments;
}

}  // namespace bench
