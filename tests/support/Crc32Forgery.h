#pragma once

#include <QByteArray>

#include <cstdint>

// CRC-32 is no defence against a chosen file: any content of the same size can be given any
// CRC-32 by four chosen bytes. Returns the bytes with the four at the offset replaced so that
// their CRC-32 is the given one.
QByteArray WithForcedCrc32(QByteArray bytes, qsizetype offset, uint32_t crc);
