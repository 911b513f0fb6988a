/*
 * Turns a product's manifest element into text fields, then into bounded 64-bit sizes.
 * ReadBundleManifest keeps every attribute as text, with an absent attribute read as empty.
 * ReadBundleSizes parses those texts with ManifestInteger and bounds the results.
 */
#include "BundleManifest.h"

#include "platform/Exceptions.h"
#include "shell/UiLanguages.h"

namespace {

QString Attribute(const pugi::xml_node& element, const char* name)
{
    return QString::fromUtf8(element.attribute(name).value());
}

}  // namespace

TBundleManifest ReadBundleManifest(const pugi::xml_node& product)
{
    TBundleManifest manifest;
    // Tells an absent zipUrl apart from an empty one, which ZipUrl alone cannot.
    manifest.HasZipUrl = !product.attribute("zipUrl").empty();
    manifest.ZipUrl = Attribute(product, "zipUrl");
    manifest.ZipSizeText = Attribute(product, "zipSize");
    manifest.ZipHash = Attribute(product, "zipHash");
    manifest.ZipSha256 = Attribute(product, "zipSha256");
    for (const pugi::xml_node& child : product.children("File"))
        manifest.Files.append({Attribute(child, "save"), Attribute(child, "size"), Attribute(child, "hash")});
    return manifest;
}

int64_t ManifestInteger(const QString& text)
{
    bool ok = false;
    // Base 10 only, so "0x10" fails; an empty text also fails, so a missing size attribute raises.
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok)
        throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

TBundleSizes ReadBundleSizes(const TBundleManifest& manifest)
{
    TBundleSizes sizes;
    sizes.ArchiveSize = ManifestInteger(manifest.ZipSizeText);
    for (const TBundleFile& file : manifest.Files) {
        const int64_t size = ManifestInteger(file.SizeText);
        // Tested as size > maximum - sum so that the sum never overflows: with the sum at the
        // maximum minus 5, a size of 6 is refused before it is added.
        if (size < 0 || size > MaximumBundleSize - sizes.FilesSize)
            throw Exception(Translate(QStringLiteral("Invalid manifest size")));
        sizes.FilesSize += size;
    }
    if (sizes.ArchiveSize < 0 || sizes.ArchiveSize > MaximumBundleSize)
        throw Exception(Translate(QStringLiteral("Invalid archive size")));
    return sizes;
}
