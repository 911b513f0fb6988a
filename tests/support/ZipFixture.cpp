/*
 * Builds test archives with libzip and edits their bytes in place. BuildZip writes the entries.
 * TZipBytes loads a finished archive and finds the central directory records through the end
 * record. It lets a test change a field in the central record and the local header together, or
 * rewrite the directory in ZIP64 form; Save then writes the bytes back. FindCentral accepts only
 * archives whose end record fills the last 22 bytes, and ConvertToZip64 empties the record list,
 * so it comes after all other edits. DataWithCrc and CompressibleData make entry data with a
 * chosen CRC-32 or with good compression. Every multi-byte field is little-endian.
 */
#include "ZipFixture.h"

#include <QFile>

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <array>
#include <random>

namespace {

// Every entry gets this modification time, so building the same entries twice gives the same
// header bytes.
constexpr time_t FixedTime = 1700000000;

}  // namespace

void BuildZip(const QString& path, const QList<TZipMember>& entries)
{
    // ZIP_EXCL fails on an existing file, so any old archive is removed first.
    QFile::remove(path);
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_EXCL, &error);
    ASSERT_NE(zip, nullptr) << "cannot create " << path.toStdString();
    for (const TZipMember& member : entries) {
        // libzip reads a buffer source only when zip_close writes the archive, so the entries'
        // data must stay alive until then. It does, because the data belongs to the caller's list.
        zip_source_t* source = zip_source_buffer(zip, member.Data.constData(), static_cast<zip_uint64_t>(member.Data.size()), 0);
        const zip_int64_t index = zip_file_add(zip, member.Name.constData(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << zip_strerror(zip);
        const auto at = static_cast<zip_uint64_t>(index);
        // An explicit Method wins over Stored; without one, the entry is stored or deflated.
        const int32_t method = member.Method >= 0 ? member.Method : member.Stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        ASSERT_EQ(zip_set_file_compression(zip, at, method, 0), 0) << zip_strerror(zip);
        ASSERT_EQ(zip_file_set_mtime(zip, at, FixedTime, 0), 0);
        if (member.UnixMode) {
            // The Unix mode goes into the upper 16 bits of the external attributes, where Unix
            // archivers place it.
            ASSERT_EQ(zip_file_set_external_attributes(zip, at, 0, ZIP_OPSYS_UNIX, *member.UnixMode << 16), 0);
        }
        if (member.DosAttributes) {
            ASSERT_EQ(zip_file_set_external_attributes(zip, at, 0, ZIP_OPSYS_DOS, *member.DosAttributes), 0);
        }
        if (member.Encryption != 0) {
            ASSERT_EQ(zip_file_set_encryption(zip, at, member.Encryption, "secret"), 0) << zip_strerror(zip);
        }
    }
    ASSERT_EQ(zip_close(zip), 0) << zip_strerror(zip);
}

TZipBytes::TZipBytes(const QString& path) : FPath(path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        FBytes = file.readAll();
    // An unreadable file leaves the bytes empty, and then FindCentral's first assertion fails.
    FindCentral();
}

void TZipBytes::Save() const
{
    QFile file(FPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(FBytes) != FBytes.size())
        ADD_FAILURE() << "cannot write " << FPath.toStdString();
}

uint32_t TZipBytes::U32(qsizetype at) const
{
    // Two U16 reads, low half first: the bytes 50 4b 05 06 give 0x06054b50.
    return static_cast<uint32_t>(U16(at)) | static_cast<uint32_t>(U16(at + 2)) << 16;
}

uint16_t TZipBytes::U16(qsizetype at) const
{
    // Casting each char through uint8_t first stops negative chars from sign-extending into the
    // high byte.
    return static_cast<uint16_t>(static_cast<uint8_t>(FBytes[at]) | static_cast<uint8_t>(FBytes[at + 1]) << 8);
}

void TZipBytes::Put32(qsizetype at, uint32_t value)
{
    Put16(at, static_cast<uint16_t>(value));
    Put16(at + 2, static_cast<uint16_t>(value >> 16));
}

void TZipBytes::Put16(qsizetype at, uint16_t value)
{
    FBytes[at] = static_cast<char>(value & 0xFF);
    FBytes[at + 1] = static_cast<char>(value >> 8);
}

void TZipBytes::FindCentral()
{
    FCentral.clear();
    // Without a comment, the end-of-central-directory record is the last 22 bytes. The signature
    // check refuses anything else.
    const qsizetype end = FBytes.size() - 22;
    ASSERT_GE(end, 0);
    ASSERT_EQ(U32(end), 0x06054b50u) << "the fixture edits archives without a comment only";
    // The end record holds the directory start at offset 16 and the total entry count at offset
    // 10.
    qsizetype at = U32(end + 16);
    for (int i = 0; i < U16(end + 10); ++i) {
        ASSERT_EQ(U32(at), 0x02014b50u);
        FCentral.append(at);
        // A central record is 46 fixed bytes followed by its name, extra field and comment, whose
        // lengths are stored at offsets 28, 30 and 32.
        at += 46 + U16(at + 28) + U16(at + 30) + U16(at + 32);
    }
}

uint64_t TZipBytes::LocalOffset(qsizetype entry) const
{
    return U32(FCentral[entry] + 42);
}

uint64_t TZipBytes::DataOffset(qsizetype entry) const
{
    const auto local = static_cast<qsizetype>(LocalOffset(entry));
    // A local header has 30 fixed bytes, then the name and extra field, whose lengths are at
    // offsets 26 and 28. Example: a header at 100 with a 5-byte name and no extra field puts the
    // data at 135.
    return static_cast<uint64_t>(local + 30 + U16(local + 26) + U16(local + 28));
}

uint64_t TZipBytes::DirectoryOffset() const
{
    return U32(FBytes.size() - 22 + 16);
}

void TZipBytes::SetCrc(qsizetype entry, uint32_t crc)
{
    // The CRC is at offset 16 of the central record and at offset 14 of the local header. The size
    // setters below follow the same pattern: 24/22 for the uncompressed size, 20/18 for the
    // compressed size.
    Put32(FCentral[entry] + 16, crc);
    Put32(static_cast<qsizetype>(LocalOffset(entry)) + 14, crc);
}

void TZipBytes::SetSize(qsizetype entry, uint32_t size)
{
    Put32(FCentral[entry] + 24, size);
    Put32(static_cast<qsizetype>(LocalOffset(entry)) + 22, size);
}

void TZipBytes::SetCompressedSize(qsizetype entry, uint32_t size)
{
    Put32(FCentral[entry] + 20, size);
    Put32(static_cast<qsizetype>(LocalOffset(entry)) + 18, size);
}

void TZipBytes::SetName(qsizetype entry, const QByteArray& name)
{
    // The name is overwritten in place, so the new name must be as long as the central name.
    ASSERT_EQ(U16(FCentral[entry] + 28), name.size());
    FBytes.replace(FCentral[entry] + 46, name.size(), name);
    FBytes.replace(static_cast<qsizetype>(LocalOffset(entry)) + 30, name.size(), name);
}

void TZipBytes::SetLocalOffset(qsizetype entry, uint32_t offset)
{
    Put32(FCentral[entry] + 42, offset);
}

void TZipBytes::DamageData(qsizetype entry, qsizetype at)
{
    // XOR with 0x55 always changes the byte. at counts from the first byte of the entry's stored
    // data.
    FBytes[static_cast<qsizetype>(DataOffset(entry)) + at] ^= 0x55;
}

void TZipBytes::ConvertToZip64()
{
    const auto directory = static_cast<qsizetype>(DirectoryOffset());
    QByteArray central;
    for (const qsizetype record : FCentral) {
        const qsizetype fixedEnd = record + 46;
        QByteArray head = FBytes.mid(record, 46);
        const uint16_t nameLength = U16(record + 28);
        const uint16_t extraLength = U16(record + 30);
        const uint16_t commentLength = U16(record + 32);
        // ZIP64 extended information field: tag 1, data size 24, then uncompressed size,
        // compressed size and local header offset, 8 bytes each. The wide array follows that
        // order.
        QByteArray extra(4 + 24, '\0');
        const uint64_t wide[3] = {U32(record + 24), U32(record + 20), U32(record + 42)};
        extra[0] = 1;
        extra[2] = 24;
        for (int field = 0; field < 3; ++field)
            for (int byte = 0; byte < 8; ++byte)
                extra[4 + field * 8 + byte] = static_cast<char>(wide[field] >> (8 * byte));
        const uint32_t escape = 0xFFFFFFFF;
        // All three 32-bit fields become 0xFFFFFFFF, the value that sends readers to the ZIP64
        // field.
        for (const int at : {20, 24, 42})
            for (int byte = 0; byte < 4; ++byte)
                head[at + byte] = static_cast<char>(escape >> (8 * byte));
        head[6] = 45;  // version needed: ZIP64
        // The extra length grows by the 28 new bytes, which are placed after any existing extra
        // data.
        head[30] = static_cast<char>((extraLength + extra.size()) & 0xFF);
        head[31] = static_cast<char>((extraLength + extra.size()) >> 8);
        central += head + FBytes.mid(fixedEnd, nameLength) + FBytes.mid(fixedEnd + nameLength, extraLength) + extra +
                   FBytes.mid(fixedEnd + nameLength + extraLength, commentLength);
    }
    const auto little = [](uint64_t value, int width) {
        QByteArray bytes(width, '\0');
        for (int byte = 0; byte < width; ++byte)
            bytes[byte] = static_cast<char>(value >> (8 * byte));
        return bytes;
    };
    const auto count = static_cast<uint64_t>(FCentral.size());
    const auto zip64End = static_cast<uint64_t>(directory + central.size());
    QByteArray tail;
    // ZIP64 end record: signature, size of the rest (44), versions 45, disk numbers 0, both entry
    // counts, then directory size and offset. It starts right after the rebuilt directory, at
    // zip64End.
    tail += little(0x06064b50, 4) + little(44, 8) + little(45, 2) + little(45, 2) + little(0, 4) + little(0, 4) +
            little(count, 8) + little(count, 8) + little(static_cast<uint64_t>(central.size()), 8) +
            little(static_cast<uint64_t>(directory), 8);
    // ZIP64 locator: disk 0, the offset of the ZIP64 end record, and one disk in total.
    tail += little(0x07064b50, 4) + little(0, 4) + little(zip64End, 8) + little(1, 4);
    // The classic end record carries counts of 0xFFFF and size and offset of 0xFFFFFFFF, so
    // readers turn to the ZIP64 records.
    tail += little(0x06054b50, 4) + little(0, 2) + little(0, 2) + little(0xFFFF, 2) + little(0xFFFF, 2) +
            little(0xFFFFFFFF, 4) + little(0xFFFFFFFF, 4) + little(0, 2);
    // The bytes before the old directory are kept; the old directory and end record are replaced.
    FBytes = FBytes.left(directory) + central + tail;
    FCentral.clear();  // no more edits through the 32-bit fields
}

QByteArray DataWithCrc(const QByteArray& prefix, uint32_t crc)
{
    // CRC-32 is affine over GF(2): solve for the four closing bytes.
    const auto crcWith = [&](uint32_t patch) {
        QByteArray bytes = prefix;
        for (int byte = 0; byte < 4; ++byte)
            bytes += static_cast<char>(patch >> (8 * byte));
        return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(bytes.constData()), static_cast<uInt>(bytes.size())));
    };
    // base is the CRC with a zero patch. Because the CRC is affine, a patch p gives base XOR the
    // columns of p's set bits.
    const uint32_t base = crcWith(0);
    std::array<uint64_t, 32> rows{};  // per result bit: the unknowns it depends on, and the wanted bit at bit 32
    for (int unknown = 0; unknown < 32; ++unknown) {
        // A column is how the CRC changes when only that one patch bit is set.
        const uint32_t column = crcWith(1u << unknown) ^ base;
        for (int bit = 0; bit < 32; ++bit)
            if (column >> bit & 1)
                rows[bit] |= uint64_t(1) << unknown;
    }
    for (int bit = 0; bit < 32; ++bit)
        rows[bit] |= static_cast<uint64_t>((crc ^ base) >> bit & 1) << 32;
    // Gauss-Jordan elimination over GF(2): for each unknown, find a row with that bit, swap it
    // into place and clear the bit from every other row.
    for (int unknown = 0, row = 0; unknown < 32; ++unknown, ++row) {
        int pivot = row;
        while (pivot < 32 && !(rows[pivot] >> unknown & 1))
            ++pivot;
        // A singular system has no unique patch, so the prefix is returned unchanged after the
        // test is marked failed.
        if (pivot == 32) {
            ADD_FAILURE() << "no solution";
            return prefix;
        }
        std::swap(rows[row], rows[pivot]);
        for (int other = 0; other < 32; ++other)
            if (other != row && (rows[other] >> unknown & 1))
                rows[other] ^= rows[row];
    }
    uint32_t patch = 0;
    // After elimination, row i holds only unknown i, so its bit 32 is that unknown's value.
    for (int unknown = 0; unknown < 32; ++unknown)
        patch |= static_cast<uint32_t>(rows[unknown] >> 32 & 1) << unknown;
    QByteArray result = prefix;
    for (int byte = 0; byte < 4; ++byte)
        result += static_cast<char>(patch >> (8 * byte));
    return result;
}

QByteArray CompressibleData(qsizetype size, uint32_t seed)
{
    static const char* const words[] = {"alpha ", "bravo ", "charlie ", "delta ", "echo ", "foxtrot ", "golf ",
                                        "hotel ", "india ", "juliett ", "kilo ", "lima ", "mike ", "november\n"};
    // The standard fixes mt19937's output sequence, so the same seed gives the same data on every
    // platform.
    std::mt19937 random(seed);
    QByteArray data;
    data.reserve(size + 16);
    // Random words, with a number after about one word in eight, repeat enough to deflate well
    // without being periodic. The extra 16 reserved bytes cover the last word running past size
    // before truncate cuts it back.
    while (data.size() < size) {
        data += words[random() % std::size(words)];
        if (random() % 8 == 0)
            data += QByteArray::number(random() % 100000) + ' ';
    }
    data.truncate(size);
    return data;
}
