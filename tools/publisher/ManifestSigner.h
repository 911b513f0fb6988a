#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

// Signs manifests with a minisign secret key, as the minisign tool would: a ".minisig" file beside
// the manifest with the pre-hashed Ed25519 signature and a trusted comment that carries the
// signing time.
class TManifestSigner final {
public:
    // Reads a secret key file. A key protected by a password needs it (the bytes of the password
    // file without its line break); an unprotected key ("minisign -G -W") ignores it.
    TManifestSigner(const QString& keyFile, const QByteArray& password);
    ~TManifestSigner();
    TManifestSigner(const TManifestSigner&) = delete;
    TManifestSigner& operator=(const TManifestSigner&) = delete;

    // The text of a signature file for the bytes.
    QByteArray Sign(const QByteArray& content, const QByteArray& trustedComment) const;
    // Writes path + ".minisig" for the file at path with "timestamp:<signedAt>\tfile:<name>\thashed",
    // the name being the file's path on the server ("/update/xbt/updater.xml"), so that a signature
    // cannot pass for another manifest of the same file name.
    void SignFile(const QString& path, const QString& serverPath, int64_t signedAt) const;

private:
    std::array<unsigned char, 8> FKeyId{};
    std::array<unsigned char, 64> FSecretKey{};
};

// The password in a password file: its bytes without the final line break.
QByteArray ReadPasswordFile(const QString& path);
