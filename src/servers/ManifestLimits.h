#pragma once

#include <QStringView>

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>

// What reading one manifest may cost, whatever a server sends. The largest real manifest is a few
// kilobytes.
inline constexpr int64_t ManifestSizeLimit = 8ll << 20;
// The parser's memory (its own copy of the text and the tree) per byte of manifest, and a floor for
// small ones. A real manifest's tree takes about three bytes per byte; elements without attributes
// take sixteen, and a text made of them is refused.
inline constexpr int64_t ManifestParseBytesPerByte = 8;
inline constexpr int64_t ManifestParseFloor = 256 << 10;

// Raises "The manifest is larger than 8 MiB" for a size past ManifestSizeLimit.
void CheckManifestSize(int64_t size);

// Parse a manifest into the document within the bounds: the parser converts the input straight into
// its own copy and parses that in place, without a copy besides. They raise "The manifest is
// larger than 8 MiB" past ManifestSizeLimit (bytes, or characters of a decoded text), "The
// manifest has too many elements to read" when its tree would pass the memory bound, and the
// parser's error with its offset for text that is not well-formed.
void ParseManifestText(QStringView text, pugi::xml_document& document, unsigned options);
void ParseManifestBytes(const char* data, std::size_t size, pugi::xml_document& document, unsigned options,
                        pugi::xml_encoding encoding);
