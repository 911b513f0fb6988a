/*
 * Parses minisign public keys and detached signature files, and verifies a manifest against them
 * with libsodium. ParseSigningKey and ParseManifestSignature only decode the text and check its
 * shape. VerifyManifestSignature selects the trusted key by key id and checks the Ed25519
 * signature over the manifest's BLAKE2b-512 digest. It then checks the global signature over that
 * signature and the trusted comment, and only after both reads the signing time.
 * CheckSignedManifestName is not part of verification and has to be called on its own with the
 * fetched path.
 */
#include "ManifestSignature.h"

#include "platform/Exceptions.h"
#include "shell/UiLanguages.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr char UntrustedCommentPrefix[] = "untrusted comment: ";
constexpr char TrustedCommentPrefix[] = "trusted comment: ";
constexpr char TimestampField[] = "timestamp:";
constexpr char FileField[] = "file:";
constexpr char PrehashedAlgorithm[] = "ED";
constexpr char LegacyAlgorithm[] = "Ed";  // also the algorithm of every public key
// Both algorithm tags are the first two bytes of a decoded key or signature line, right before the
// 8-byte key id.
constexpr qsizetype AlgorithmSize = 2;

// The sentences reach the status line when a server's manifest is refused.
[[noreturn]] void Fail(const char* sentence)
{
    throw Exception(Translate(QString::fromUtf8(sentence)));
}

// Also when the trusted comment names another manifest: a valid signature served with the wrong file.
[[noreturn]] void FailOtherFile()
{
    Fail("The manifest does not match its signature: it was changed after signing, or the signature belongs to "
         "another file.");
}

// The function-local static runs sodium_init once and keeps its result, so a failed start fails
// every later call the same way without retrying.
void EnsureSodium()
{
    static const int ready = sodium_init();
    if (ready < 0)
        Fail("The cryptography library cannot be started, so manifest signatures cannot be checked.");
}

// Strict base64 with padding; nothing but the encoded bytes is allowed in the text.
bool DecodeBase64(QByteArrayView text, QByteArray& bytes)
{
    EnsureSodium();
    // Decoded base64 is never longer than its text, so a buffer of the text's size always fits,
    // and the length written back trims it. No characters are ignored and no end pointer is given,
    // so any stray character, space or missing padding makes decoding fail.
    bytes.resize(text.size());
    size_t length = 0;
    if (text.isEmpty() ||
        sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<size_t>(bytes.size()), text.data(),
                          static_cast<size_t>(text.size()), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    bytes.truncate(static_cast<qsizetype>(length));
    return true;
}

template <size_t N>
void Take(std::array<unsigned char, N>& target, const QByteArray& bytes, qsizetype offset)
{
    std::memcpy(target.data(), bytes.constData() + offset, N);
}

QString KeyIdHex(const std::array<unsigned char, 8>& keyId)
{
    // The tool prints the id as a little-endian 64-bit number, without leading zeros.
    QByteArray reversed(reinterpret_cast<const char*>(keyId.data()), static_cast<qsizetype>(keyId.size()));
    // Reversing prints the bytes most significant first. For example, the bytes 0A 00 00 00 00 00
    // 00 00 give "000000000000000A" and then "A"; at least one digit is always kept.
    std::reverse(reversed.begin(), reversed.end());
    QString text = QString::fromLatin1(reversed.toHex().toUpper());
    while (text.size() > 1 && text.startsWith(QLatin1Char('0')))
        text.remove(0, 1);
    return text;
}

QByteArray WithoutCarriageReturn(QByteArray line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

}  // namespace

QString TSigningKey::KeyIdText() const
{
    return KeyIdHex(KeyId);
}

QString TManifestSignature::KeyIdText() const
{
    return KeyIdHex(KeyId);
}

TSigningKey ParseSigningKey(const QString& text)
{
    QByteArray line;
    // Every non-empty line except an untrusted comment is taken as the key line, so both a whole
    // ".pub" file and the bare line work. Trimming also drops a trailing CR.
    for (const QByteArray& candidate : text.toUtf8().split('\n')) {
        const QByteArray trimmed = candidate.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith("untrusted comment:"))
            continue;
        if (!line.isEmpty())
            Fail("The signing key is not a minisign public key: it has more than one key line.");
        line = trimmed;
    }
    if (line.isEmpty())
        Fail("The signing key is empty.");
    QByteArray bytes;
    if (!DecodeBase64(line, bytes))
        Fail("The signing key is not a minisign public key: its key line is not base64 text.");
    TSigningKey key;
    // A key line decodes to exactly 42 bytes: the two-byte "Ed" tag, the 8-byte key id and the
    // 32-byte public key.
    if (bytes.size() != AlgorithmSize + qsizetype(key.KeyId.size() + key.PublicKey.size()) ||
        !bytes.startsWith(LegacyAlgorithm))
        Fail("The signing key is not a minisign public key: its key line has the wrong length or algorithm.");
    Take(key.KeyId, bytes, AlgorithmSize);
    Take(key.PublicKey, bytes, AlgorithmSize + qsizetype(key.KeyId.size()));
    return key;
}

TManifestSignature ParseManifestSignature(const QByteArray& signatureFile)
{
    // Refusing whitespace-only input here also guarantees that at least one line is left below for
    // first().
    if (signatureFile.trimmed().isEmpty())
        Fail("The manifest signature is empty.");
    QList<QByteArray> lines = signatureFile.split('\n');
    // Dropping trailing empty lines, including those holding only a CR, keeps a final newline from
    // counting as a fifth line; blank lines in the middle still count.
    while (!lines.isEmpty() && WithoutCarriageReturn(lines.last()).isEmpty())
        lines.removeLast();
    if (!lines.first().startsWith(UntrustedCommentPrefix))
        Fail("The manifest signature is not in the minisign format: its first line is not an untrusted comment.");
    if (lines.size() < 4)
        Fail("The manifest signature is incomplete: it has fewer than four lines.");
    if (lines.size() > 4)
        Fail("The manifest signature is damaged: it has more than four lines.");

    TManifestSignature signature;
    QByteArray bytes;
    // The signature line decodes to 74 bytes: two-byte algorithm, 8-byte key id and 64-byte
    // signature.
    const qsizetype signatureSize = AlgorithmSize + qsizetype(signature.KeyId.size() + signature.Signature.size());
    if (!DecodeBase64(WithoutCarriageReturn(lines[1]), bytes) || bytes.size() != signatureSize)
        Fail("The manifest signature is damaged: its signature line cannot be read.");
    signature.Algorithm = bytes.left(AlgorithmSize);
    // The algorithm is checked before any key lookup, so a legacy or unknown signature gets its
    // own sentence rather than an untrusted-key error.
    if (signature.Algorithm == LegacyAlgorithm)
        Fail("The manifest is signed with the legacy minisign algorithm that does not pre-hash the file, which this "
             "updater refuses; sign it again without the legacy option.");
    if (signature.Algorithm != PrehashedAlgorithm)
        Fail("The manifest signature uses an unknown algorithm.");
    Take(signature.KeyId, bytes, AlgorithmSize);
    Take(signature.Signature, bytes, AlgorithmSize + qsizetype(signature.KeyId.size()));

    const QByteArray trusted = WithoutCarriageReturn(lines[2]);
    if (!trusted.startsWith(TrustedCommentPrefix))
        Fail("The manifest signature is damaged: its third line is not a trusted comment.");
    // The comment is kept as raw bytes without the CR, because the global signature covers exactly
    // these bytes.
    signature.TrustedComment = trusted.mid(qsizetype(std::strlen(TrustedCommentPrefix)));

    if (!DecodeBase64(WithoutCarriageReturn(lines[3]), bytes) || bytes.size() != qsizetype(signature.GlobalSignature.size()))
        Fail("The manifest signature is damaged: its signature of the trusted comment cannot be read.");
    Take(signature.GlobalSignature, bytes, 0);
    return signature;
}

int64_t SigningTimeOf(const QByteArray& trustedComment)
{
    // The first "timestamp:" field wins. Only ASCII digits pass, so a sign, a space or an empty
    // value fails, and toLongLong fails on a value too large for qlonglong. For example,
    // "timestamp:1234\tfile:updater.xml" gives 1234.
    for (const QByteArray& field : trustedComment.split('\t')) {
        if (!field.startsWith(TimestampField))
            continue;
        const QByteArray digits = field.mid(qsizetype(std::strlen(TimestampField)));
        bool ok = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        const qlonglong seconds = ok ? digits.toLongLong(&ok) : 0;
        if (!ok)
            Fail("The signing time in the trusted comment of the manifest signature cannot be read.");
        return seconds;
    }
    Fail("The trusted comment of the manifest signature carries no signing time (\"timestamp:\").");
}

void CheckSignedManifestName(const QByteArray& trustedComment, const QString& manifestPath)
{
    // Only the first "file:" field is checked; a comment without one returns with no check at all.
    for (const QByteArray& field : trustedComment.split('\t')) {
        if (!field.startsWith(FileField))
            continue;
        const QString signedName = QString::fromUtf8(field.mid(qsizetype(std::strlen(FileField))));
        // The query is dropped and a leading slash added: "update/xbt/updater.xml?v=2" becomes
        // "/update/xbt/updater.xml". A signed name starting with "/" must equal that whole path;
        // otherwise only the last segment, "updater.xml", is compared, case-sensitively.
        QString path = manifestPath.section(u'?', 0, 0);
        if (!path.startsWith(u'/'))
            path.prepend(u'/');
        const QString expected = signedName.startsWith(u'/') ? path : path.section(u'/', -1);
        if (signedName != expected)
            FailOtherFile();
        return;
    }
}

TVerifiedSignature VerifyManifestSignature(const QByteArray& manifest, const QByteArray& signatureFile,
                                           const QList<TSigningKey>& trustedKeys)
{
    const TManifestSignature signature = ParseManifestSignature(signatureFile);
    // The first trusted key with the same 8-byte id is used; the id only selects the key, and the
    // signature checks below decide.
    const auto key = std::find_if(trustedKeys.begin(), trustedKeys.end(),
                                  [&](const TSigningKey& candidate) { return candidate.KeyId == signature.KeyId; });
    if (key == trustedKeys.end()) {
        QStringList trusted;
        for (const TSigningKey& candidate : trustedKeys)
            trusted << candidate.KeyIdText();
        throw Exception(Translate(QStringLiteral("The manifest is signed with key %1, which this installation does not trust "
                                                 "(it trusts %2)."))
                            .arg(signature.KeyIdText(),
                                 trusted.isEmpty() ? Translate(QStringLiteral("no key")) : trusted.join(QStringLiteral(", "))));
    }

    EnsureSodium();
    // This is an unkeyed 64-byte BLAKE2b digest of the whole manifest, which is what the "ED"
    // algorithm signs.
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(manifest.constData()),
                       static_cast<unsigned long long>(manifest.size()), nullptr, 0);
    // A bad signature under a trusted key gets the same sentence as a mismatched "file:" field.
    if (crypto_sign_verify_detached(signature.Signature.data(), digest, sizeof digest, key->PublicKey.data()) != 0)
        FailOtherFile();

    // The global signature covers the 64 signature bytes followed by the trusted comment, which
    // ties the comment and its timestamp to this signature.
    QByteArray signedComment(reinterpret_cast<const char*>(signature.Signature.data()), qsizetype(signature.Signature.size()));
    signedComment += signature.TrustedComment;
    if (crypto_sign_verify_detached(signature.GlobalSignature.data(), reinterpret_cast<const unsigned char*>(signedComment.constData()),
                                    static_cast<unsigned long long>(signedComment.size()), key->PublicKey.data()) != 0)
        Fail("The trusted comment of the manifest signature was changed after signing.");

    TVerifiedSignature verified;
    // The time is read only after both signatures pass; a comment without a timestamp still fails
    // here.
    verified.SignedAt = SigningTimeOf(signature.TrustedComment);
    verified.TrustedComment = QString::fromUtf8(signature.TrustedComment);
    verified.KeyIdText = signature.KeyIdText();
    return verified;
}
