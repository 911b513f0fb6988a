#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// Archives for the full ZIP tests, made with the ZIP library at test time, and the few byte
// edits that turn a good archive into one that lies.
struct TZipMember {
    TZipMember(QByteArray name, QByteArray data, bool stored = false)
        : Name(std::move(name)), Data(std::move(data)), Stored(stored)
    {
    }

    QByteArray Name;
    QByteArray Data;
    bool Stored = false;                    // else deflated
    int32_t Method = -1;                    // another compression method of the library, when set
    std::optional<uint32_t> UnixMode;       // file type and permissions, when set
    std::optional<uint32_t> DosAttributes;  // an archive made on DOS, when set
    uint16_t Encryption = 0;                // an encryption method of the library, when set
};

// Writes the archive; every entry gets the same fixed time, so equal entries give equal headers.
void BuildZip(const QString& path, const QList<TZipMember>& entries);

// An archive's bytes with its central directory found (no comment, no ZIP64), for edits in place.
class TZipBytes {
public:
    explicit TZipBytes(const QString& path);
    void Save() const;

    qsizetype EntryCount() const { return FCentral.size(); }
    uint64_t LocalOffset(qsizetype entry) const;
    uint64_t DataOffset(qsizetype entry) const;
    uint64_t DirectoryOffset() const;
    const QByteArray& Bytes() const { return FBytes; }

    // Central directory and local header together, so that both readers still agree.
    void SetCrc(qsizetype entry, uint32_t crc);
    void SetSize(qsizetype entry, uint32_t size);
    void SetCompressedSize(qsizetype entry, uint32_t size);
    void SetName(qsizetype entry, const QByteArray& name);  // same length
    // The central directory only.
    void SetLocalOffset(qsizetype entry, uint32_t offset);
    // Flips one byte of an entry's stored data.
    void DamageData(qsizetype entry, qsizetype at);
    // Rewrites the central directory in ZIP64 form: sizes and offsets in the ZIP64 extra field,
    // the 32-bit fields saying "see there", and the ZIP64 end records before the end record.
    void ConvertToZip64();

private:
    uint32_t U32(qsizetype at) const;
    uint16_t U16(qsizetype at) const;
    void Put32(qsizetype at, uint32_t value);
    void Put16(qsizetype at, uint16_t value);
    void FindCentral();

    QString FPath;
    QByteArray FBytes;
    QList<qsizetype> FCentral;  // offsets of the central directory records
};

// Data that starts with the prefix and ends with four bytes chosen so that its CRC-32 is crc.
QByteArray DataWithCrc(const QByteArray& prefix, uint32_t crc);

// Text-like data that compresses well, the same for the same seed.
QByteArray CompressibleData(qsizetype size, uint32_t seed);
