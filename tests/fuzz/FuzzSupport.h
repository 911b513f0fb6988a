#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <utility>

// What the fuzz targets share: the input as bytes, and a private scratch folder for the readers
// that take a file (on the memory file system where there is one, so that saves stay cheap).
QByteArray FuzzInput(const uint8_t* data, std::size_t size);

// A path in the process's scratch folder, which lives until the process ends.
QString FuzzScratchPath(const QString& name);

void WriteFuzzFile(const QString& path, const QByteArray& bytes);

// The input before and after the first separator; all of it and nothing when there is none.
std::pair<QByteArray, QByteArray> SplitFuzzInput(const QByteArray& input, const QByteArray& separator);

// Stops the run with a report when a property of the code under test does not hold.
void FuzzCheck(bool holds, const char* what);

// A key id as the minisign tool prints it: upper-case hexadecimal without leading zeros.
bool IsKeyIdText(const QString& text);

// Manifest bytes as the fetcher hands them to the readers: decoded, news TABs escaped, parsed.
// False when the text is not a document (the readers then never see it).
namespace pugi {
class xml_document;
}
bool ParseFuzzManifest(const QByteArray& bytes, pugi::xml_document& document);
