/*
 * Turns 8-bit text into a QString with iconv, picking the code page from the locale's character
 * set, and decodes text whose encoding a byte-order mark names with Qt's decoders.
 */
#include "CodePage.h"

#include <QStringDecoder>

#include <cerrno>
#include <iconv.h>
#include <langinfo.h>

QString DecodeCodePage(const QByteArray& bytes, const char* codePage)
{
    iconv_t converter = ::iconv_open("UTF-16LE", codePage);
    // A code page that iconv does not know falls back to Latin-1, one character per byte.
    if (converter == reinterpret_cast<iconv_t>(-1))
        return QString::fromLatin1(bytes);
    QString result;
    // A single-byte page gives one UTF-16 unit per byte, so the byte count is enough room.
    result.reserve(bytes.size());
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    // Output goes through a 2048-byte buffer; E2BIG only means it filled up, so the loop appends
    // it and converts more.
    char16_t out[1024];
    while (inLeft > 0) {
        char* outPtr = reinterpret_cast<char*>(out);
        size_t outLeft = sizeof out;
        const size_t converted = ::iconv(converter, &in, &inLeft, &outPtr, &outLeft);
        result.append(reinterpret_cast<const QChar*>(out), static_cast<qsizetype>((sizeof out - outLeft) / 2));
        // Any other error skips one byte, puts U+FFFD in its place and goes on after it.
        if (converted == static_cast<size_t>(-1) && errno != E2BIG) {
            result.append(QChar::ReplacementCharacter);  // an undefined byte
            ++in;
            --inLeft;
        }
    }
    ::iconv_close(converter);
    return result;
}

QByteArray SystemAnsiCodePage()
{
    const QByteArray codeset = ::nl_langinfo(CODESET);
    const QByteArray upper = codeset.toUpper();
    // Substring tests spot multi-byte sets: "UTF-8" or "EUC-JP" give CP1252, while "ISO-8859-5" is
    // returned as it is.
    const bool multiByte = upper.contains("UTF") || upper.contains("GB") || upper.contains("BIG5") ||
                           upper.contains("EUC") || upper.contains("SJIS") || upper.contains("JIS");
    // The C locale reports ASCII, a subset of every Windows page.
    if (codeset.isEmpty() || multiByte || upper == "ANSI_X3.4-1968" || upper == "ASCII")
        return QByteArrayLiteral("CP1252");
    return codeset;
}

QString DecodeAnsi(const QByteArray& bytes)
{
    return DecodeCodePage(bytes, SystemAnsiCodePage().constData());
}

QString DecodeMarkedText(const QByteArray& bytes)
{
    // Without a byte-order mark the data is decoded as UTF-8.
    QStringDecoder decoder(QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8));
    QString text = decoder(bytes);
    // Any leading U+FEFF left after decoding is removed.
    if (text.startsWith(QChar::ByteOrderMark))
        text.remove(0, 1);
    return text;
}
