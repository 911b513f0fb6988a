#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>

// Detached manifest signatures in the minisign format: Ed25519 over the BLAKE2b-512 hash of the
// manifest's bytes (algorithm "ED"), and a second signature over that signature and a trusted
// comment that carries the signing time. Publishers make keys and signatures with the standard
// minisign tool or with publish-catalogue. Every failure raises an Exception whose message is a
// sentence for the status line and the log.
//
// Only the pre-hashed algorithm is accepted: the legacy "Ed" signatures over the raw bytes are
// refused, so that one rule holds for every manifest whatever its size.

inline constexpr char ManifestSignatureSuffix[] = ".minisig";

// A trusted public key: the key id that signatures name and the Ed25519 key.
struct TSigningKey {
    std::array<unsigned char, 8> KeyId{};
    std::array<unsigned char, 32> PublicKey{};

    // The key id as the minisign tool prints it: 16 upper-case hexadecimal digits.
    QString KeyIdText() const;
};

// Reads a public key: the base64 line of a minisign ".pub" file, or the whole file with its
// "untrusted comment:" line.
TSigningKey ParseSigningKey(const QString& text);

// The four lines of a ".minisig" file, decoded but not yet checked against a key.
struct TManifestSignature {
    QByteArray Algorithm;  // "ED"
    std::array<unsigned char, 8> KeyId{};
    std::array<unsigned char, 64> Signature{};
    QByteArray TrustedComment;  // the bytes after "trusted comment: "
    std::array<unsigned char, 64> GlobalSignature{};

    QString KeyIdText() const;
};

TManifestSignature ParseManifestSignature(const QByteArray& signatureFile);

// What a valid signature vouches for.
struct TVerifiedSignature {
    int64_t SignedAt = 0;  // Unix seconds, from "timestamp:" in the trusted comment
    QString TrustedComment;
    QString KeyIdText;
};

// Checks the signature file of a manifest's bytes against the trusted key it names, its trusted
// comment, and reads the signing time. Several trusted keys let a publisher move to a new key.
TVerifiedSignature VerifyManifestSignature(const QByteArray& manifest, const QByteArray& signatureFile,
                                           const QList<TSigningKey>& trustedKeys);

// The "file:" field of a trusted comment, when it has one, must name the manifest fetched from this
// path (a query left out): as the whole path from the server's root ("file:/update/xbt/updater.xml",
// as the publisher tool writes it), or as its file name alone ("file:updater.xml", as the minisign
// tool writes it by default), which cannot tell apart manifests of the same name in other folders.
// Raises when it names another: a valid signature of one manifest served with another.
void CheckSignedManifestName(const QByteArray& trustedComment, const QString& manifestPath);

// The "timestamp:" field of a trusted comment whose fields are separated by TABs.
int64_t SigningTimeOf(const QByteArray& trustedComment);
