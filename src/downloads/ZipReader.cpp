#include "ZipReader.h"

#include "platform/Exceptions.h"
#include "shell/FileError.h"
#include "shell/UiLanguages.h"

#include <QFile>

#include <zip.h>

struct TZipReader::TArchive {
    zip_t* Handle = nullptr;
    ~TArchive()
    {
        if (Handle)
            zip_discard(Handle);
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
    FArchive->Handle = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (FArchive->Handle)
        return;
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const int systemError = zip_error_system_type(&error) == ZIP_ET_SYS ? zip_error_code_system(&error) : 0;
    zip_error_fini(&error);
    if (systemError != 0 && (code == ZIP_ER_OPEN || code == ZIP_ER_READ || code == ZIP_ER_SEEK))
        RaiseFileError(path, systemError);
    RaiseDamagedArchive();
}

TZipReader::~TZipReader() = default;

qsizetype TZipReader::EntryCount() const
{
    return static_cast<qsizetype>(zip_get_num_entries(FArchive->Handle, 0));
}

TZipEntryInfo TZipReader::Entry(qsizetype index) const
{
    const auto at = static_cast<zip_uint64_t>(index);
    zip_stat_t stat;
    zip_stat_init(&stat);
    constexpr zip_uint64_t needed = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC |
                                    ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    const char* raw = zip_get_name(FArchive->Handle, at, ZIP_FL_ENC_RAW);
    TZipEntryInfo entry;
    if (zip_stat_index(FArchive->Handle, at, 0, &stat) != 0 || (stat.valid & needed) != needed || !raw ||
        zip_file_get_external_attributes(FArchive->Handle, at, 0, &entry.OperatingSystem, &entry.ExternalAttributes) != 0)
        RaiseDamagedArchive();
    entry.Name = QString::fromUtf8(stat.name);
    entry.RawName = QByteArray(raw);
    entry.Size = stat.size;
    entry.CompressedSize = stat.comp_size;
    entry.Crc = stat.crc;
    entry.Method = stat.comp_method;
    entry.Encryption = stat.encryption_method;
    return entry;
}
