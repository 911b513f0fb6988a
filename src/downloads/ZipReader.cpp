/*
 * Reads archive entries through the ZIP library, loaded at run time. Zip() obtains the resolved
 * functions through LoadedFunctions and throws the loader's error when they are not available.
 * TArchive owns the open handle and discards it when destroyed. TZipReader opens the archive
 * read-only with consistency checks and reports each entry's stat data, raw name and external
 * attributes. Operating-system failures while opening become file errors; every other failure, and
 * any entry missing a needed stat field, raises the damaged-archive error.
 */
#include "ZipReader.h"

#include "platform/Exceptions.h"
#include "platform/SharedLibrary.h"
#include "shell/FileError.h"
#include "shell/UiLanguages.h"

#include <QFile>

#include <zip.h>

namespace {

// The ZIP library is opened when the first archive is read (see TSharedLibrary).
struct TZipFunctions {
    decltype(&zip_open) Open = nullptr;
    decltype(&zip_discard) Discard = nullptr;
    decltype(&zip_error_init_with_code) ErrorInit = nullptr;
    decltype(&zip_error_system_type) ErrorSystemType = nullptr;
    decltype(&zip_error_code_system) ErrorSystemCode = nullptr;
    decltype(&zip_error_fini) ErrorFini = nullptr;
    decltype(&zip_get_num_entries) EntryCount = nullptr;
    decltype(&zip_stat_init) StatInit = nullptr;
    decltype(&zip_stat_index) StatIndex = nullptr;
    decltype(&zip_get_name) Name = nullptr;
    decltype(&zip_file_get_external_attributes) ExternalAttributes = nullptr;

    // Resolves each symbol in turn; the && chain stops at the first one that is missing and
    // returns the library's error text, with an empty string meaning all were found.
    QString Load(TSharedLibrary& library)
    {
        const bool complete =
            library.Resolve("zip_open", Open) && library.Resolve("zip_discard", Discard) &&
            library.Resolve("zip_error_init_with_code", ErrorInit) && library.Resolve("zip_error_system_type", ErrorSystemType) &&
            library.Resolve("zip_error_code_system", ErrorSystemCode) && library.Resolve("zip_error_fini", ErrorFini) &&
            library.Resolve("zip_get_num_entries", EntryCount) && library.Resolve("zip_stat_init", StatInit) &&
            library.Resolve("zip_stat_index", StatIndex) && library.Resolve("zip_get_name", Name) &&
            library.Resolve("zip_file_get_external_attributes", ExternalAttributes);
        return complete ? QString() : library.Error();
    }
};

// Called on every use, so any ZIP operation can throw the load error.
const TZipFunctions& Zip()
{
    QString error;
    if (const TZipFunctions* functions = LoadedFunctions<TZipFunctions>(QELBIX_ZIP_SONAME, &error))
        return *functions;
    throw Exception(error);
}

}  // namespace

struct TZipReader::TArchive {
    zip_t* Handle = nullptr;
    // zip_discard closes the handle without writing anything, as fits the read-only open.
    ~TArchive()
    {
        if (Handle)
            Zip().Discard(Handle);
    }
};

void RaiseDamagedArchive()
{
    throw Exception(Translate(QStringLiteral("Archive is damaged")));
}

TZipReader::TZipReader(const QString& path) : FArchive(std::make_unique<TArchive>())
{
    int code = 0;
    // The consistency check compares every local header with its central directory entry.
    FArchive->Handle = Zip().Open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (FArchive->Handle)
        return;
    // The open error code becomes a zip_error_t only to learn whether it carries a system error
    // number.
    zip_error_t error;
    Zip().ErrorInit(&error, code);
    const int systemError = Zip().ErrorSystemType(&error) == ZIP_ET_SYS ? Zip().ErrorSystemCode(&error) : 0;
    Zip().ErrorFini(&error);
    // Only open, read and seek failures that carry an error number are reported as file errors;
    // anything else, such as a failed consistency check, counts as damage.
    if (systemError != 0 && (code == ZIP_ER_OPEN || code == ZIP_ER_READ || code == ZIP_ER_SEEK))
        RaiseFileError(path, systemError);
    RaiseDamagedArchive();
}

TZipReader::~TZipReader() = default;

qsizetype TZipReader::EntryCount() const
{
    return static_cast<qsizetype>(Zip().EntryCount(FArchive->Handle, 0));
}

TZipEntryInfo TZipReader::Entry(qsizetype index) const
{
    const auto at = static_cast<zip_uint64_t>(index);
    zip_stat_t stat;
    Zip().StatInit(&stat);
    // Every listed stat field must be valid; an entry is never returned with default values in
    // their place.
    constexpr zip_uint64_t needed = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC |
                                    ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    // ZIP_FL_ENC_RAW returns the name bytes as stored, unlike stat.name, which the library
    // decodes.
    const char* raw = Zip().Name(FArchive->Handle, at, ZIP_FL_ENC_RAW);
    TZipEntryInfo entry;
    if (Zip().StatIndex(FArchive->Handle, at, 0, &stat) != 0 || (stat.valid & needed) != needed || !raw ||
        Zip().ExternalAttributes(FArchive->Handle, at, 0, &entry.OperatingSystem, &entry.ExternalAttributes) != 0)
        RaiseDamagedArchive();
    // The library owns the name strings, so they are copied into Qt types before returning.
    entry.Name = QString::fromUtf8(stat.name);
    entry.RawName = QByteArray(raw);
    entry.Size = stat.size;
    entry.CompressedSize = stat.comp_size;
    entry.Crc = stat.crc;
    entry.Method = stat.comp_method;
    entry.Encryption = stat.encryption_method;
    return entry;
}
