/*
 * Opens a minisign secret key file, checks its algorithm tags, decrypts it with a scrypt-derived
 * stream when it is password-protected, and verifies it. After that it writes minisign-compatible
 * signature files for manifests. The constructor is the only code that reads the key file: it
 * keeps just the 8-byte key id and the 64-byte Ed25519 secret, and the destructor wipes that
 * secret. Sign builds the four-line signature text from those two fields. SignFile reads a
 * manifest, builds its trusted comment and writes the text beside the manifest, while
 * ReadPasswordFile turns a password file into the bytes the constructor expects.
 */
#include "ManifestSigner.h"

#include "servers/ManifestSignature.h"

#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <cstring>
#include <stdexcept>

namespace {

// Layout of the decoded secret key line.
constexpr qsizetype AlgorithmSize = 2;
// Three 2-byte tags (signature algorithm, protection, checksum algorithm) come first, so the salt
// starts at byte 6. The later offsets follow from it: opslimit at 38, memlimit at 46, key material
// at 54, and 54 + 104 = 158 bytes in all.
constexpr qsizetype SaltOffset = 3 * AlgorithmSize;
constexpr qsizetype SaltSize = 32;
constexpr qsizetype OpsLimitOffset = SaltOffset + SaltSize;
constexpr qsizetype MemLimitOffset = OpsLimitOffset + 8;
constexpr qsizetype KeyOffset = MemLimitOffset + 8;
constexpr qsizetype KeyIdSize = 8;
constexpr qsizetype SecretSize = 64;
constexpr qsizetype ChecksumSize = 32;
// The key id, secret and checksum are encrypted together, so the derived stream is 8 + 64 + 32 =
// 104 bytes long.
constexpr qsizetype EncryptedSize = KeyIdSize + SecretSize + ChecksumSize;
constexpr qsizetype SecretKeyFileSize = KeyOffset + EncryptedSize;

// Every failure leaves through this exception; main prints its text and exits with 1.
[[noreturn]] void Fail(const QString& sentence)
{
    throw std::runtime_error(sentence.toStdString());
}

QByteArray ReadAll(const QString& path, const char* what)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("The %1 \"%2\" cannot be read: %3").arg(QLatin1String(what), path, file.errorString()));
    return file.readAll();
}

// Shifts in from the last byte down, so the first byte ends up least significant; bytes 00 01 00
// 00 00 00 00 00 give 256.
uint64_t LittleEndian64(const unsigned char* bytes)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

QByteArray Base64(const unsigned char* bytes, size_t size)
{
    QByteArray text(static_cast<qsizetype>(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL)), Qt::Uninitialized);
    sodium_bin2base64(text.data(), static_cast<size_t>(text.size()), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    text.chop(1);  // the terminating zero
    return text;
}

}  // namespace

TManifestSigner::TManifestSigner(const QString& keyFile, const QByteArray& password)
{
    if (sodium_init() < 0)
        Fail(QStringLiteral("The cryptography library cannot be started."));
    QByteArray line;
    // The key is the first non-blank line that is not the untrusted comment; trimming also drops a
    // carriage return from CRLF files.
    for (const QByteArray& candidate : ReadAll(keyFile, "signing key").split('\n')) {
        const QByteArray trimmed = candidate.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith("untrusted comment:")) {
            line = trimmed;
            break;
        }
    }
    // Decoded Base64 is always shorter than its text, so a buffer of the line's length is enough.
    // The decoded length must then be exactly 158 bytes.
    QByteArray key(line.size(), Qt::Uninitialized);
    size_t length = 0;
    if (line.isEmpty() ||
        sodium_base642bin(reinterpret_cast<unsigned char*>(key.data()), static_cast<size_t>(key.size()), line.constData(),
                          static_cast<size_t>(line.size()), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        static_cast<qsizetype>(length) != SecretKeyFileSize)
        Fail(QStringLiteral("The signing key \"%1\" is not a minisign secret key.").arg(keyFile));
    auto* bytes = reinterpret_cast<unsigned char*>(key.data());
    // Bytes 0-1 must name Ed25519 and bytes 4-5 the checksum algorithm; bytes 2-3, checked next,
    // say how the key is protected.
    if (std::memcmp(bytes, "Ed", 2) != 0 || std::memcmp(bytes + 2 * AlgorithmSize, "B2", 2) != 0)
        Fail(QStringLiteral("The signing key \"%1\" uses an unknown algorithm.").arg(keyFile));

    const bool encrypted = std::memcmp(bytes + AlgorithmSize, "Sc", 2) == 0;
    if (!encrypted && std::memcmp(bytes + AlgorithmSize, "\0\0", 2) != 0)
        Fail(QStringLiteral("The signing key \"%1\" is protected in an unknown way.").arg(keyFile));
    // scrypt over the password, with the stored salt, opslimit and memlimit, yields 104 bytes that
    // are XORed over the key id, secret and checksum. A wrong password is not noticed here, only
    // by the checks after decryption.
    if (encrypted) {
        if (password.isEmpty())
            Fail(QStringLiteral("The signing key \"%1\" is protected by a password; give it with --sign-password-file.").arg(keyFile));
        unsigned char stream[EncryptedSize];
        if (crypto_pwhash_scryptsalsa208sha256(stream, sizeof stream, password.constData(), static_cast<unsigned long long>(password.size()),
                                               bytes + SaltOffset, LittleEndian64(bytes + OpsLimitOffset),
                                               static_cast<size_t>(LittleEndian64(bytes + MemLimitOffset))) != 0)
            Fail(QStringLiteral("The password of the signing key cannot be applied (not enough memory for its key derivation)."));
        for (qsizetype i = 0; i < EncryptedSize; ++i)
            bytes[KeyOffset + i] ^= stream[i];
        sodium_memzero(stream, sizeof stream);
    }

    // The expected checksum is a 32-byte BLAKE2b over the signature algorithm tag and the 72 bytes
    // of key id and secret.
    unsigned char checksum[ChecksumSize];
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, sizeof checksum);
    crypto_generichash_update(&state, bytes, AlgorithmSize);
    crypto_generichash_update(&state, bytes + KeyOffset, KeyIdSize + SecretSize);
    crypto_generichash_final(&state, checksum, sizeof checksum);
    // "minisign -G -W" leaves the checksum of an unprotected key empty; the public half of the key,
    // derived again from its seed, shows damage all the same.
    const unsigned char* storedChecksum = bytes + KeyOffset + KeyIdSize + SecretSize;
    // An Ed25519 secret key is its 32-byte seed followed by its public key. Regenerating the pair
    // from the seed and comparing it with the stored second half catches a wrong password or
    // damage, even when the checksum is zero.
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(publicKey, secretKey, bytes + KeyOffset + KeyIdSize);
    sodium_memzero(secretKey, sizeof secretKey);
    const bool intact =
        (sodium_memcmp(checksum, storedChecksum, sizeof checksum) == 0 || (!encrypted && sodium_is_zero(storedChecksum, ChecksumSize))) &&
        sodium_memcmp(publicKey, bytes + KeyOffset + KeyIdSize + crypto_sign_SEEDBYTES, sizeof publicKey) == 0;
    // The fields are copied and the decoded buffer is wiped before the verdict is acted on, so the
    // buffer is cleared whether or not the key passes.
    std::memcpy(FKeyId.data(), bytes + KeyOffset, KeyIdSize);
    std::memcpy(FSecretKey.data(), bytes + KeyOffset + KeyIdSize, SecretSize);
    sodium_memzero(key.data(), static_cast<size_t>(key.size()));
    if (!intact)
        Fail(encrypted ? QStringLiteral("The password does not open the signing key \"%1\".").arg(keyFile)
                       : QStringLiteral("The signing key \"%1\" is damaged.").arg(keyFile));
}

TManifestSigner::~TManifestSigner()
{
    // Clears the secret so it does not linger in freed memory.
    sodium_memzero(FSecretKey.data(), FSecretKey.size());
}

QByteArray TManifestSigner::Sign(const QByteArray& content, const QByteArray& trustedComment) const
{
    // Hashed mode signs the 64-byte BLAKE2b digest of the content rather than the content itself,
    // and the "ED" tag announces that mode to verifiers.
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(content.constData()),
                       static_cast<unsigned long long>(content.size()), nullptr, 0);
    // A 2-byte tag, the 8-byte key id and the 64-byte signature make 74 bytes, which become the
    // Base64 second line.
    unsigned char signatureLine[2 + 8 + crypto_sign_BYTES];
    std::memcpy(signatureLine, "ED", 2);
    std::memcpy(signatureLine + 2, FKeyId.data(), FKeyId.size());
    unsigned char* signature = signatureLine + 2 + FKeyId.size();
    crypto_sign_detached(signature, nullptr, digest, sizeof digest, FSecretKey.data());

    // The global signature covers the file signature followed by the trusted comment, so the
    // comment cannot be altered without failing verification.
    QByteArray signedComment(reinterpret_cast<const char*>(signature), crypto_sign_BYTES);
    signedComment += trustedComment;
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(signedComment.constData()),
                         static_cast<unsigned long long>(signedComment.size()), FSecretKey.data());

    // Four lines in order: untrusted comment, signature, trusted comment, global signature.
    return "untrusted comment: signature from publish-catalogue secret key\n" + Base64(signatureLine, sizeof signatureLine) +
           "\ntrusted comment: " + trustedComment + '\n' + Base64(global, sizeof global) + '\n';
}

void TManifestSigner::SignFile(const QString& path, const QString& serverPath, int64_t signedAt) const
{
    // With signedAt 42 and serverPath "/updater.xml", the comment is
    // "timestamp:42\tfile:/updater.xml\thashed".
    const QByteArray comment =
        "timestamp:" + QByteArray::number(static_cast<qlonglong>(signedAt)) + "\tfile:" + serverPath.toUtf8() + "\thashed";
    const QByteArray signature = Sign(ReadAll(path, "manifest"), comment);
    QFile file(path + QLatin1String(ManifestSignatureSuffix));
    // Truncate replaces a signature left from an earlier run, and a short write or failed flush is
    // reported as a failure.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(signature) != signature.size() || !file.flush())
        Fail(QStringLiteral("The signature \"%1\" cannot be written: %2").arg(file.fileName(), file.errorString()));
}

QByteArray ReadPasswordFile(const QString& path)
{
    // Strips at most one "\n" and then one "\r", so "pw\r\n" gives "pw" while "pw\n\n" keeps one
    // line break; any other whitespace stays part of the password.
    QByteArray password = ReadAll(path, "password file");
    if (password.endsWith('\n'))
        password.chop(1);
    if (password.endsWith('\r'))
        password.chop(1);
    return password;
}
