/*
 * Checks a finished download's part file, then moves it over the destination with write-through.
 * The checks run in a fixed order: size, CRC-32, SHA-256, and for manifests the XML root. The
 * first check that fails raises, so a mismatch never touches the destination, and a stop requested
 * after the checks still prevents the move.
 */
#include "CommitDownload.h"

#include "check/FileHash.h"
#include "check/Sha256Hash.h"
#include "platform/AtomicReplace.h"
#include "platform/Exceptions.h"
#include "servers/ManifestLimits.h"
#include "shell/FileError.h"
#include "shell/UiLanguages.h"

#include <QFile>

#include <pugixml.hpp>

#include <cstring>

namespace {

bool IsAcceptedManifest(const QString& path)
{
    QFile file(path);
    // A file larger than ManifestSizeLimit is rejected before it is read into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > ManifestSizeLimit)
        return false;
    const QByteArray bytes = file.readAll();
    pugi::xml_document document;
    try {
        ParseManifestBytes(bytes.constData(), static_cast<size_t>(bytes.size()), document, pugi::parse_default,
                           pugi::encoding_auto);
    } catch (const Exception&) {
        return false;
    }
    const char* root = document.document_element().name();
    // A parsed document without an element has an empty root name, which matches neither accepted
    // root.
    return std::strcmp(root, "Config") == 0 || std::strcmp(root, "PROJECTS") == 0;
}

[[noreturn]] void RaiseTranslated(const char* english)
{
    throw Exception(Translate(QString::fromLatin1(english)));
}

}  // namespace

bool HasChecksum(const QString& hash)
{
    // Example: "" and "0" count as no checksum, while "-12345" counts.
    return !hash.isEmpty() && hash != QLatin1String("0");
}

void CommitDownload(const QString& partPath, const QString& destination, int64_t received, uint32_t crc,
                    const QString& sha256, const TDownloadCheck& check, const std::function<bool()>& stopRequested)
{
    if (check.RequiredSize >= 0 && received != check.RequiredSize)
        RaiseTranslated("Manifest size mismatch");
    // The CRC is cast to signed 32-bit so that it matches the manifest's signed decimal text, for
    // example unsigned 4294967295 becomes -1; the comparison ignores case.
    if (HasChecksum(check.RequiredHash) && HashText(static_cast<int32_t>(crc)).compare(check.RequiredHash, Qt::CaseInsensitive) != 0)
        RaiseTranslated("Manifest checksum mismatch");
    // An empty computed SHA-256 fails whenever one is required, so an uncomputed hash never passes
    // this check.
    if (!check.RequiredSha256.isEmpty() && (sha256.isEmpty() || !SameSha256Text(sha256, check.RequiredSha256)))
        RaiseTranslated("The file does not match the SHA-256 of the signed manifest");
    if (check.ManifestRoot && !IsAcceptedManifest(partPath))
        RaiseTranslated("Invalid server manifest");
    // An empty stopRequested skips this check.
    if (stopRequested && stopRequested())
        RaiseTranslated("Download stopped");
    if (const int error = ReplaceFileWriteThrough(partPath, destination); error != 0)
        RaiseFileError(destination, error);
}
