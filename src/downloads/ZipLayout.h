#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>

class TReadOnlyFile;

// Where the entries of an archive lie, read from its central directory and local headers by our
// own reader: the ZIP library does not tell the byte ranges, and extraction reads exactly the
// ranges that were checked here.
struct TZipRecord {
    QByteArray RawName;
    uint16_t Flags = 0;
    uint16_t Method = 0;
    uint32_t Crc = 0;
    uint64_t CompressedSize = 0;
    uint64_t Size = 0;
    uint64_t HeaderOffset = 0;  // the local header
    uint64_t DataOffset = 0;    // the first byte of the stored data
};

// Bits of a record's general purpose flags.
inline constexpr uint16_t ZipFlagEncrypted = 0x0001;
inline constexpr uint16_t ZipFlagStrongEncryption = 0x0040;

// Fails with "Archive is damaged" unless the archive is one plain single-volume archive whose
// central directory ends where its end records begin and whose local headers match their entries,
// and with "Archive entries overlap" when two entries' headers or data share a byte or reach into
// the central directory.
QList<TZipRecord> ReadZipLayout(const TReadOnlyFile& archive);
