/*
 * Checks a downloaded bundle archive before extraction by reading it twice. The first reading,
 * through TZipReader, matches each entry against the manifest's table. The second, through
 * ReadZipLayout, finds where each entry's data lies. The first fills the entries and throws for
 * anything unlisted, repeated, mismatched or unsupported. The second requires both readings to
 * agree entry by entry, in the same order, before it copies the data offset and compressed size.
 * Every refusal is an Exception with a translated text.
 */
#include "BundleCheckPass.h"

#include "SafeArchivePath.h"
#include "ZipLayout.h"
#include "ZipReader.h"
#include "platform/Exceptions.h"
#include "platform/ReadOnlyFile.h"
#include "shell/FileError.h"
#include "shell/UiLanguages.h"

#include <QSet>

namespace {

// External attributes: the low byte holds the DOS attributes; archives made on Unix-like systems
// carry the file's mode in the high 16 bits.
constexpr uint32_t DosDirectory = 0x10;
constexpr uint32_t DosVolumeLabel = 0x08;
constexpr uint8_t SystemUnix = 3;
constexpr uint8_t SystemDarwin = 19;
constexpr uint32_t UnixTypeMask = 0xF000;
constexpr uint32_t UnixRegularFile = 0x8000;
constexpr uint16_t NoEncryption = 0;

[[noreturn]] void Refuse(const char* text)
{
    throw Exception(Translate(QString::fromLatin1(text)));
}

// DOS directory or volume bits rule an entry out whatever made it; for makers other than Unix or
// Darwin the high bits are not read, so the entry counts as a file.
bool IsRegularFile(const TZipEntryInfo& entry)
{
    if (entry.ExternalAttributes & (DosDirectory | DosVolumeLabel))
        return false;
    if (entry.OperatingSystem != SystemUnix && entry.OperatingSystem != SystemDarwin)
        return true;
    // The Unix file type sits in bits 12 to 15 of the high half: attributes 0x81A40000 give
    // 0x8000, a regular file. Any other type is refused.
    const uint32_t type = (entry.ExternalAttributes >> 16) & UnixTypeMask;
    return type == 0 || type == UnixRegularFile;  // no type bits: only permissions were stored
}

TBundleEntry CheckEntry(const TZipEntryInfo& info, const TBundleEntryTable& table, QSet<QString>& seen)
{
    // SafeArchivePath throws for an unsafe name, so only checked paths reach the table.
    const QString path = SafeArchivePath(info.Name);
    const std::optional<TBundleTableEntry> listed = table.Find(path);
    // seen uses the table's lower-case key, so two entries that differ only in case count as one
    // name seen twice.
    if (!listed || seen.contains(TBundleEntryTable::KeyOf(path)))
        Refuse("Unexpected archive entry");
    seen.insert(TBundleEntryTable::KeyOf(path));

    // The manifest's checksum text is read as an integer and cut to 32 bits to compare with the
    // entry's CRC-32. A negative size is refused before the unsigned comparison.
    const int64_t size = ManifestInteger(listed->SizeText);
    const auto crc = static_cast<uint32_t>(ManifestInteger(listed->Hash));
    if (size < 0 || static_cast<uint64_t>(size) != info.Size || crc != info.Crc)
        Refuse("Archive entry checksum mismatch");

    if (!IsRegularFile(info))
        Refuse("Archive entry is not a regular file");
    if (info.Encryption != NoEncryption)
        Refuse("Archive entry is encrypted");
    if (info.Method != ZipMethodStored && info.Method != ZipMethodDeflated)
        Refuse("Archive entry uses an unsupported compression method");

    TBundleEntry entry;
    // The path comes from the manifest rather than the archive, so extraction uses the manifest's
    // spelling.
    entry.Path = listed->Path;
    entry.Size = size;
    entry.Hash = listed->Hash;
    entry.Crc = info.Crc;
    entry.Method = info.Method;
    return entry;
}

// Extraction reads the ranges of our own reader; they are taken only where both readers see the
// same entry.
void LocateEntry(const TZipEntryInfo& info, const TZipRecord& record, TBundleEntry& entry)
{
    // Any difference in name bytes, sizes, CRC or method between the two readings counts as a
    // damaged archive.
    if (record.RawName != info.RawName || record.Size != info.Size || record.CompressedSize != info.CompressedSize ||
        record.Crc != info.Crc || record.Method != info.Method)
        RaiseDamagedArchive();
    // The second reading's flags are checked for encryption too, on top of the first reading's
    // Encryption field.
    if (record.Flags & (ZipFlagEncrypted | ZipFlagStrongEncryption))
        Refuse("Archive entry is encrypted");
    entry.DataOffset = record.DataOffset;
    entry.CompressedSize = record.CompressedSize;
}

}  // namespace

QList<TBundleEntry> CheckBundleArchive(const QString& archive, const TBundleEntryTable& table,
                                       const TBundleCallbacks& callbacks)
{
    const TZipReader reader(archive);
    const qsizetype count = reader.EntryCount();
    // With equal counts, and names that are unique and all listed, each manifest file appears
    // exactly once in the archive.
    if (count != table.Count())
        Refuse("Archive file list mismatch");

    QList<TZipEntryInfo> infos;
    QList<TBundleEntry> entries;
    QSet<QString> seen;
    for (qsizetype i = 0; i < count; ++i) {
        // A stop is checked before each entry, so a large archive can be abandoned midway.
        CheckBundleStop(callbacks);
        infos.append(reader.Entry(i));
        entries.append(CheckEntry(infos.last(), table, seen));
    }

    TReadOnlyFile file;
    if (const int error = file.Open(archive); error != 0)
        RaiseFileError(archive, error);
    const QList<TZipRecord> records = ReadZipLayout(file);
    // The file is read a second time through its own layout; its record count has to match the
    // first reading's.
    if (records.size() != count)
        RaiseDamagedArchive();
    // Records are paired with entries by position, so both readings have to list the entries in
    // the same order.
    for (qsizetype i = 0; i < count; ++i)
        LocateEntry(infos[i], records[i], entries[i]);
    return entries;
}
