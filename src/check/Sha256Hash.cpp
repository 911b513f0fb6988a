/*
 * Wraps the cryptography library's EVP digest calls, looked up at run time, in a reusable SHA-256
 * hasher, and builds file hashing and digest comparison on it. Every hasher call fetches the
 * function table through Digest(), which throws when LoadedFunctions yields none. Final restarts
 * the context through Start, so one object can hash several inputs in turn.
 */
#include "Sha256Hash.h"

#include "check/FileHash.h"
#include "platform/Exceptions.h"
#include "platform/ReadOnlyFile.h"
#include "platform/SharedLibrary.h"
#include "platform/SystemError.h"
#include "shell/PlaceholderText.h"
#include "shell/UiLanguages.h"

#include <openssl/evp.h>

#include <new>

namespace {

// The cryptography library is opened when the first digest starts (see TSharedLibrary).
struct TDigestFunctions {
    decltype(&EVP_MD_CTX_new) NewContext = nullptr;
    decltype(&EVP_MD_CTX_free) FreeContext = nullptr;
    decltype(&EVP_sha256) Sha256 = nullptr;
    decltype(&EVP_DigestInit_ex) Init = nullptr;
    decltype(&EVP_DigestUpdate) Update = nullptr;
    decltype(&EVP_DigestFinal_ex) Final = nullptr;

    QString Load(TSharedLibrary& library)
    {
        // The && chain stops at the first symbol that fails to resolve; an empty result means all
        // six resolved, otherwise the library's error text is returned.
        const bool complete = library.Resolve("EVP_MD_CTX_new", NewContext) && library.Resolve("EVP_MD_CTX_free", FreeContext) &&
                              library.Resolve("EVP_sha256", Sha256) && library.Resolve("EVP_DigestInit_ex", Init) &&
                              library.Resolve("EVP_DigestUpdate", Update) && library.Resolve("EVP_DigestFinal_ex", Final);
        return complete ? QString() : library.Error();
    }
};

const TDigestFunctions& Digest()
{
    if (const TDigestFunctions* functions = LoadedFunctions<TDigestFunctions>(QELBIX_CRYPTO_SONAME))
        return *functions;
    throw Exception(Translate(QStringLiteral("The SHA-256 function of the cryptography library cannot be used.")));
}

}  // namespace

TSha256Hash::TSha256Hash() : FContext(Digest().NewContext())
{
    // A null context is treated as out of memory before Start can use it.
    if (!FContext)
        throw std::bad_alloc();
    Start();
}

TSha256Hash::~TSha256Hash()
{
    Digest().FreeContext(FContext);
}

void TSha256Hash::Start()
{
    if (Digest().Init(FContext, Digest().Sha256(), nullptr) != 1)
        throw Exception(Translate(QStringLiteral("The SHA-256 function of the cryptography library cannot be used.")));
}

void TSha256Hash::Update(const void* data, std::size_t length)
{
    // Zero-length pieces never reach the library.
    if (length > 0 && Digest().Update(FContext, data, length) != 1)
        throw Exception(Translate(QStringLiteral("The SHA-256 function of the cryptography library failed.")));
}

QByteArray TSha256Hash::Final()
{
    // The buffer takes the library's largest digest size and is cut to the length Final reports,
    // 32 bytes for SHA-256.
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    if (Digest().Final(FContext, reinterpret_cast<unsigned char*>(digest.data()), &length) != 1)
        throw Exception(Translate(QStringLiteral("The SHA-256 function of the cryptography library failed.")));
    digest.truncate(static_cast<qsizetype>(length));
    Start();
    return digest;
}

QString TSha256Hash::FinalText()
{
    return QString::fromLatin1(Final().toHex());
}

QString FileSha256(const QString& path)
{
    TReadOnlyFile file;
    if (const int error = file.Open(path); error != 0)
        throw EOSError(FillPlaceholders(Translate(QStringLiteral("Cannot open file \"%s\". %s")), {path, SystemErrorMessage(error)}), error);
    TSha256Hash hash;
    // Reads twice the CRC chunk size per call; a read of 0 bytes ends the file, and a negative
    // count raises the read error.
    alignas(64) unsigned char buffer[FileHashChunkSize * 2];
    for (int64_t offset = 0;;) {
        int error = 0;
        const std::ptrdiff_t count = file.ReadAt(buffer, sizeof buffer, offset, error);
        if (count < 0)
            throw EOSError(FillPlaceholders(Translate(QStringLiteral("Cannot read file \"%s\". %s")), {path, SystemErrorMessage(error)}), error);
        if (count == 0)
            break;
        hash.Update(buffer, static_cast<std::size_t>(count));
        offset += count;
    }
    return hash.FinalText();
}

bool SameSha256Text(const QString& a, const QString& b)
{
    // "AB12" and "ab12" match, although FinalText always gives lower case.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
