/*
 * Support for the fuzz targets: turning the input into bytes, a scratch folder made once for the
 * process, writing files and splitting the input, property checks that abort with a message, a
 * key-id pattern, and manifest parsing through the same decode, TAB-escape and parse steps the
 * fetcher uses. A harness failure and a broken property both end in abort, which the fuzzer
 * records as a crash.
 */
#include "FuzzSupport.h"

#include "platform/Exceptions.h"
#include "servers/Manifests.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

QString ScratchFolder()
{
    // The static is built on the first call only; the unique_ptr then deletes the QTemporaryDir at
    // exit, and that removes the folder.
    static const std::unique_ptr<QTemporaryDir> folder = [] {
        // /dev/shm is used where it exists, because file writes there stay in memory.
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        auto made = std::make_unique<QTemporaryDir>(base + QStringLiteral("/qelbix-fuzz-XXXXXX"));
        if (!made->isValid())
            std::abort();
        return made;
    }();
    return folder->path();
}

}  // namespace

QByteArray FuzzInput(const uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

QString FuzzScratchPath(const QString& name)
{
    return ScratchFolder() + u'/' + name;
}

void WriteFuzzFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();  // the harness, not the code under test, has failed
}

std::pair<QByteArray, QByteArray> SplitFuzzInput(const QByteArray& input, const QByteArray& separator)
{
    const qsizetype at = input.indexOf(separator);
    // With no separator, the whole input is the first part and the second is empty.
    if (at < 0)
        return {input, QByteArray()};
    // For example, "a\n=====\nb" has the separator at 1, which gives "a" and "b".
    return {input.left(at), input.mid(at + separator.size())};
}

void FuzzCheck(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "property failed: %s\n", what);
        std::abort();
    }
}

bool IsKeyIdText(const QString& text)
{
    // Either "0" alone, or 1 to 16 upper-case hex digits that start with a non-zero digit.
    static const QRegularExpression pattern(QStringLiteral("^(0|[1-9A-F][0-9A-F]{0,15})$"));
    return pattern.match(text).hasMatch();
}

bool ParseFuzzManifest(const QByteArray& bytes, pugi::xml_document& document)
{
    try {
        ParseManifest(EscapeNewsTabs(DecodeManifestText(bytes)), document);
        return true;
    } catch (const Exception&) {
        return false;
    }
}
