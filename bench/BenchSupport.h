#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <atomic>
#include <functional>
#include <thread>

// Small helpers shared by the benchmark programs.
namespace bench {

// Best wall time in seconds of several runs of the body.
double BestSeconds(int runs, const std::function<void()>& body);

// Reads a file through a fixed buffer without looking at the bytes; returns the bytes read.
int64_t PlainRead(const QString& path, std::size_t chunkSize);

// Peak resident memory of this process in MiB.
double PeakResidentMiB();

// Writes a file of pseudo-random bytes of the given size.
void WriteRandomFile(const QString& path, int64_t size, uint32_t seed);

// Keeps one core busy while it lives: a thread that spins at normal priority, as another program
// would. Benchmarks take "--busy" to run under it.
class TBusyCore final {
public:
    TBusyCore();
    ~TBusyCore();
    TBusyCore(const TBusyCore&) = delete;
    TBusyCore& operator=(const TBusyCore&) = delete;

private:
    std::atomic<bool> FStop{false};
    std::thread FSpinner;
};

// The arguments without "--busy"; busy tells whether it was there.
QStringList TakeBusyOption(int argc, char** argv, bool& busy);

}  // namespace bench
