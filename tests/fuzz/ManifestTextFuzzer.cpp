// Manifest bytes into text: the decoding (UTF-8, else code page 1251), the escaping of TABs in news
// attributes, and the normalisation of news line breaks.
#include "FuzzSupport.h"
#include "servers/Manifests.h"

#include <QStringDecoder>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = FuzzInput(data, size);
    const QString text = DecodeManifestText(bytes);
    // One leading byte-order mark is dropped; a second one is the text's own first character.
    static const QByteArray mark("\xEF\xBB\xBF");
    if (!bytes.mid(mark.size()).startsWith(mark))
        FuzzCheck(!text.startsWith(QChar(0xFEFF)), "the byte-order mark is dropped");

    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString strict = utf8(bytes);
    if (!utf8.hasError() && !strict.startsWith(QChar(0xFEFF)))
        FuzzCheck(text == strict, "valid UTF-8 decodes as UTF-8");

    const QString escaped = EscapeNewsTabs(text);
    if (!text.contains(QStringLiteral("&#9;")))
        FuzzCheck(QString(escaped).replace(QStringLiteral("&#9;"), QStringLiteral("\t")) == text,
                  "escaping changes nothing but TABs");

    const QString news = NormalizeNewsText(text);
    QString withoutBreaks = news;
    withoutBreaks.remove(QStringLiteral("\r\n"));
    FuzzCheck(!withoutBreaks.contains(u'\r') && !withoutBreaks.contains(u'\n'), "every line break is CR LF");
    FuzzCheck(!news.contains(u'\t') && !news.contains(u'|'), "TAB and bar become line breaks");
    FuzzCheck(NormalizeNewsText(news) == news, "normalising twice changes nothing");
    return 0;
}
