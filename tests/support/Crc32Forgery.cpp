#include "Crc32Forgery.h"

#include "check/FileHash.h"

#include <array>
#include <stdexcept>

namespace {

uint32_t Crc(const QByteArray& bytes)
{
    return UpdateCrc32(0, bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace

QByteArray WithForcedCrc32(QByteArray bytes, qsizetype offset, uint32_t crc)
{
    if (offset < 0 || offset + 4 > bytes.size())
        throw std::invalid_argument("the four bytes must lie inside the file");
    for (qsizetype i = 0; i < 4; ++i)
        bytes[offset + i] = 0;
    // Over bytes of one length the CRC-32 is affine: flipping bit k of the four bytes flips the
    // CRC by a fixed column. Solve the 32 columns for the difference wanted (Gaussian elimination
    // over GF(2)); the columns of a 32-bit window are independent, so a solution always exists.
    const uint32_t base = Crc(bytes);
    std::array<uint32_t, 32> columns{};
    for (int bit = 0; bit < 32; ++bit) {
        QByteArray flipped = bytes;
        flipped[offset + bit / 8] = static_cast<char>(1 << (bit % 8));
        columns[bit] = Crc(flipped) ^ base;
    }
    // Rows of the system: for each CRC bit r, the columns that flip it, and the wanted flip.
    std::array<uint32_t, 32> rows{};
    std::array<uint32_t, 32> right{};
    const uint32_t wanted = base ^ crc;
    for (int r = 0; r < 32; ++r) {
        for (int bit = 0; bit < 32; ++bit)
            rows[r] |= ((columns[bit] >> r) & 1u) << bit;
        right[r] = (wanted >> r) & 1u;
    }
    for (int column = 0, row = 0; column < 32; ++column, ++row) {
        int pivot = row;
        while (pivot < 32 && !((rows[pivot] >> column) & 1u))
            ++pivot;
        if (pivot == 32)
            throw std::logic_error("the CRC-32 columns of four bytes are not independent");
        std::swap(rows[pivot], rows[row]);
        std::swap(right[pivot], right[row]);
        for (int other = 0; other < 32; ++other) {
            if (other != row && ((rows[other] >> column) & 1u)) {
                rows[other] ^= rows[row];
                right[other] ^= right[row];
            }
        }
    }
    uint32_t solution = 0;
    for (int r = 0; r < 32; ++r)
        solution |= right[r] << r;  // row r now reads: bit r of the solution = right[r]
    for (qsizetype i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>((solution >> (8 * i)) & 0xFF);
    if (Crc(bytes) != crc)
        throw std::logic_error("the forged CRC-32 does not come out");
    return bytes;
}
