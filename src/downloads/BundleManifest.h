#pragma once

#include <QList>
#include <QString>

#include <pugixml.hpp>

#include <cstdint>

// What a script product's manifest element says about its full ZIP: the archive's attributes and
// the children named exactly "File", as written (the size rules read the numbers).
struct TBundleFile {
    QString Save;       // relative destination path
    QString SizeText;
    QString Hash;       // signed decimal checksum text
};

struct TBundleManifest {
    bool HasZipUrl = false;
    QString ZipUrl;
    QString ZipSizeText;
    QString ZipHash;
    QString ZipSha256;  // "zipSha256": trusted only when the manifest was signed
    QList<TBundleFile> Files;
};

TBundleManifest ReadBundleManifest(const pugi::xml_node& product);

// A manifest number as a signed 64-bit integer; text that is not one raises the conversion error
// "'<text>' is not a valid integer value".
int64_t ManifestInteger(const QString& text);

// The archive's size and the sum of its files' sizes.
struct TBundleSizes {
    int64_t ArchiveSize = 0;
    int64_t FilesSize = 0;
};

// The largest archive size and files size accepted: three of them and the free-space margin still
// fit a signed 64-bit sum.
inline constexpr int64_t MaximumBundleSize = 0x1FFFFFFFFFFFFFFF;

// Reads and bounds the sizes: "Invalid manifest size" for a negative file size or a sum beyond
// the maximum, "Invalid archive size" for an archive size below 0 or beyond it.
TBundleSizes ReadBundleSizes(const TBundleManifest& manifest);
