#pragma once

#include "BundleEntryTable.h"
#include "BundleProgress.h"

#include <QList>
#include <QString>

#include <cstdint>

// One archive entry that the check pass accepted, with where its data lies.
struct TBundleEntry {
    QString Path;           // the manifest's checked path: where the file is extracted and installed
    int64_t Size = 0;
    QString Hash;           // the manifest's checksum text
    uint32_t Crc = 0;
    uint16_t Method = 0;    // stored or deflated
    uint64_t DataOffset = 0;
    uint64_t CompressedSize = 0;
};

inline constexpr uint16_t ZipMethodStored = 0;
inline constexpr uint16_t ZipMethodDeflated = 8;

// Checks the archive's directory against the manifest before anything is extracted, entry by
// entry in archive order with a stop check before each: the entry count ("Archive file list
// mismatch"), each name ("Unsafe archive path", "Unexpected archive entry" for a name not listed
// or seen twice), its size and CRC-32 against the manifest's size and checksum cut to 32 bits
// ("Archive entry checksum mismatch"). An archive is outside input, so it also refuses entries
// that are no regular files, encrypted entries, methods other than stored and deflated, entries
// whose bytes overlap, and an archive that its own reader and the ZIP library read differently.
// Returns the entries in archive order.
QList<TBundleEntry> CheckBundleArchive(const QString& archive, const TBundleEntryTable& table,
                                       const TBundleCallbacks& callbacks);
