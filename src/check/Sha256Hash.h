#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

struct evp_md_ctx_st;  // the cryptography library's digest context

// A running SHA-256 over bytes that arrive in pieces of any size, with the CPU's SHA instructions
// where it has them. A signed manifest's "sha256" and "zipSha256" values are these digests in
// hexadecimal.
class TSha256Hash final {
public:
    TSha256Hash();
    ~TSha256Hash();
    TSha256Hash(const TSha256Hash&) = delete;
    TSha256Hash& operator=(const TSha256Hash&) = delete;

    void Update(const void* data, std::size_t length);
    // The 32-byte digest of everything given since construction or the last Final; the hash then
    // starts again from nothing.
    QByteArray Final();
    // The same digest as 64 lower-case hexadecimal digits.
    QString FinalText();

private:
    void Start();

    evp_md_ctx_st* FContext;
};

// The SHA-256 of a file's bytes as 64 lower-case hexadecimal digits. A file that is missing or
// cannot be read raises an EOSError naming it.
QString FileSha256(const QString& path);

// Manifest values are compared without regard to the case of the hexadecimal digits.
bool SameSha256Text(const QString& a, const QString& b);
