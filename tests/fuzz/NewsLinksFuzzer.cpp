// The news of a manifest as the news box shows it: the lines it drops, and the web addresses it
// turns into links.
#include "FuzzSupport.h"
#include "servers/Manifests.h"
#include "ui/NewsPanel.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The news is decoded, its line breaks are normalised, and it is filtered by NewsText with the
    // same two-entry list on every run.
    const QString news = TNewsPanel::NewsText(NormalizeNewsText(DecodeManifestText(FuzzInput(data, size))),
                                  {QStringLiteral("Kestrovane Bot Official"), QStringLiteral("Promo")});
    // end is the index just past the previous link, and the next link may not start before it.
    int end = 0;
    for (const TNewsPanel::TNewsLink& link : TNewsPanel::FindNewsLinks(news)) {
        FuzzCheck(link.Start >= end, "links come in order and do not overlap");
        FuzzCheck(news.mid(link.Start, link.URL.size()) == link.URL, "a link is the text at its place");
        FuzzCheck(link.URL.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                      link.URL.startsWith(QLatin1String("https://"), Qt::CaseInsensitive),
                  "a link is an http or https address");
        FuzzCheck(!link.URL.contains(QRegularExpression(QStringLiteral("\\s"))), "a link has no blank");
        FuzzCheck(!QStringLiteral("!,.;").contains(link.URL.back()), "a link ends without a sentence mark");
        end = link.Start + static_cast<int>(link.URL.size());
    }
    return 0;
}
