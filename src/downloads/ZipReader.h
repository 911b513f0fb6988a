#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

// An archive's central directory as the ZIP library reads it, with its local headers checked
// against it.
struct TZipEntryInfo {
    QString Name;           // as stored; decoded as UTF-8 or, when that fails, code page 437
    QByteArray RawName;
    uint64_t Size = 0;      // uncompressed, 64-bit where the archive carries ZIP64 sizes
    uint64_t CompressedSize = 0;
    uint32_t Crc = 0;
    uint16_t Method = 0;
    uint16_t Encryption = 0;
    uint8_t OperatingSystem = 0;
    uint32_t ExternalAttributes = 0;
};

class TZipReader final {
public:
    // Fails with the file-operation error when the file cannot be read and with "Archive is
    // damaged" when it is no consistent archive.
    explicit TZipReader(const QString& path);
    ~TZipReader();
    TZipReader(const TZipReader&) = delete;
    TZipReader& operator=(const TZipReader&) = delete;

    qsizetype EntryCount() const;
    TZipEntryInfo Entry(qsizetype index) const;

private:
    struct TArchive;
    std::unique_ptr<TArchive> FArchive;
};

// "Archive is damaged" (translated), the failure of an archive whose structure cannot be trusted.
[[noreturn]] void RaiseDamagedArchive();
