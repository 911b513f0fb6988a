#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

// The CRC-32 of zlib and ZIP (reflected polynomial 0xEDB88320). Takes and returns the finished
// value, so a running checksum starts at 0 and continues with each further piece of data:
// UpdateCrc32(UpdateCrc32(0, a), b) == UpdateCrc32(0, a + b).
uint32_t UpdateCrc32(uint32_t crc, const void* data, std::size_t length);

// Chunk size in which files are streamed through the checksum.
inline constexpr std::size_t FileHashChunkSize = 32768;

// The checksum of a file's bytes as a signed 32-bit number. A path without a file gives 0; a file
// that exists but cannot be opened or read, or that is no regular file (a pipe, a device), raises
// an Exception naming it.
int32_t FileHash(const QString& path);

// The same checksum, or nothing when no file exists at the path (one look at the disk for both).
std::optional<int32_t> ExistingFileHash(const QString& path);

// The signed decimal text that manifests carry ("-873187034").
QString HashText(int32_t hash);
