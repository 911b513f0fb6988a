#pragma once

#include <QString>

#include <cstdint>

// Byte count as list text: "?" when negative, whole KB below 1 MiB, MB with up to two decimals.
QString FormatFileSize(int64_t bytes);

// Recent (tick, bytes) samples of one download batch: a ring of 32, one sample per 200 ms at most.
struct TRateSampler {
    static constexpr int Capacity = 32;

    uint64_t SampleTicks[Capacity] = {};
    int64_t SampleBytes[Capacity] = {};
    int Head = 0;   // slot of the oldest sample
    int Count = 0;  // samples held
    int64_t LastBytes = 0;
    uint64_t LastChange = 0;  // when the byte count last grew, or the sampler was reset

    void Start(uint64_t tick) { Reset(tick, 0); }
    void Reset(uint64_t tick, int64_t bytes);
    void Add(uint64_t tick, int64_t bytes);
    void DropOldest();
    uint64_t TickAt(int index) const { return SampleTicks[(Head + index) % Capacity]; }
    int64_t BytesAt(int index) const { return SampleBytes[(Head + index) % Capacity]; }
};

// Rate over the last five seconds and, once stable, the time left, for a batch whose byte count
// may drop when a file restarts. total is -1 when unknown.
QString RateText(TRateSampler& sampler, int64_t total, int64_t current);

// The average rate since the start in MB/s and the time left, for one download.
QString SimpleRateText(uint64_t startTick, int64_t total, int64_t current);
