#pragma once

#include "BundleCheckPass.h"

#include <QString>

#include <cstdint>
#include <functional>

class TReadOnlyFile;

struct TExtractedData {
    uint32_t Crc = 0;
    int64_t Size = 0;
};

// Writes one checked entry's data, inflated where it is deflated, to a new regular file at the
// target, which must not exist yet. Never writes more than the entry's declared size: data that
// holds more fails with "Archive entry is larger than its declared size", compressed data that is
// broken or ends early with "Archive is damaged". Asks stopRequested before every piece and raises
// EDownloadStopped when it answers true. Returns the CRC-32 and the size of what it wrote.
TExtractedData ExtractEntryData(const TReadOnlyFile& archive, const TBundleEntry& entry, const QString& target,
                                const std::function<bool()>& stopRequested);
