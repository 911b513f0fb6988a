#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The standard minisign command, which publishers use; tests run it to show that its keys and
// signatures and ours work together. Failures are reported through GoogleTest.
struct TMinisignKeys {
    QString PublicKeyFile;
    QString SecretKeyFile;
    QByteArray Password;  // empty: the key is unprotected ("-W")

    // The base64 line of the public key file, as a deployment pins it.
    QString PublicKeyLine() const;
};

// Makes a key pair in the folder, named after the stem.
TMinisignKeys MinisignGenerate(const QString& folder, const QString& stem, const QByteArray& password = {});

// Signs a file into file + ".minisig"; extra arguments go before "-m" ("-l", "-t", comment).
void MinisignSign(const TMinisignKeys& keys, const QString& file, const QStringList& extra = {});

// Runs "minisign -V -H" (pre-hashed signatures only); true when the tool accepts the signature.
bool MinisignVerify(const QString& publicKeyFile, const QString& file, QString* output = nullptr);
