#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>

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

}  // namespace bench
