/*
 * Finds the logo for a product's item text and keeps every decoded logo. A fixed table maps
 * product names to resource names. LoadLogoPng decodes a resource under ":/logos/", normalises it
 * and caches it by resource name under a mutex, counting each real decode. HeaderLogo and
 * SelectorRowLogo each apply their own order of choices before falling back to the table, and
 * PreloadLogos fills the cache ahead of use.
 */
#include "ProductLogos.h"

#include "platform/Exceptions.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <cmath>

namespace {

struct TLogoRow {
    const char* Name;
    const char* Resource;
};

constexpr TLogoRow LogoTable[LogoTableSize] = {
    {"Vyrd", "VYRD_LOGO"},           {"Brasswing", "BRASSWING_LOGO"},   {"Cindermoor", "CINDERMOOR_LOGO"},
    {"Dunehollow", "DUNEHOLLOW_LOGO"}, {"Embervale", "EMBERVALE_LOGO"}, {"Frostmere", "FROSTMERE_LOGO"},
    {"Glimmerfen", "GLIMMERFEN_LOGO"}, {"Harrowgate", "HARROWGATE_LOGO"}, {"Ironspire", "IRONSPIRE_LOGO"},
    {"Jadecrest", "JADECREST_LOGO"},   {"Kelpshore", "KELPSHORE_LOGO"}, {"Lumenreach", "LUMENREACH_LOGO"},
    {"Mistwood", "MISTWOOD_LOGO"},     {"Nightbloom", "NIGHTBLOOM_LOGO"}, {"Oakhaven", "OAKHAVEN_LOGO"},
    {"Pyrelight", "PYRELIGHT_LOGO"},   {"Quarrystone", "QUARRYSTONE_LOGO"},
};

struct TLogoCache {
    QMutex Lock;
    QHash<QString, QImage> Images;
    int Decoded = 0;
};

TLogoCache& Cache()
{
    static TLogoCache cache;
    return cache;
}

bool MatchesRow(const QString& text, int row)
{
    const QString name = QString::fromLatin1(LogoTable[row].Name);
    // Matches the name alone or the name followed by " - ", ignoring case: "Name - Beta" matches
    // the row "Name", but "Namex" does not. Row 0 also accepts its name followed by " (".
    return text.compare(name, Qt::CaseInsensitive) == 0 ||
           text.startsWith(name + QStringLiteral(" - "), Qt::CaseInsensitive) ||
           (row == 0 && text.startsWith(QStringLiteral("Vyrd ("), Qt::CaseInsensitive));
}

}  // namespace

QString LogoTableResource(int row)
{
    return QString::fromLatin1(LogoTable[row].Resource);
}

void NormalizeLogo(QImage& image)
{
    // Images without alpha stay as they are, since there are no transparent pixels to crop.
    if (image.isNull() || !image.hasAlphaChannel())
        return;
    // ARGB32 lets each scan line be read as QRgb values.
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    int left = source.width(), top = source.height(), right = -1, bottom = -1;
    for (int y = 0; y < source.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            if (qAlpha(line[x]) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // A fully transparent image leaves right at -1 and is kept unchanged.
    if (right < 0)
        return;
    const int width = right - left + 1;
    const int height = bottom - top + 1;
    const int side = std::max(width, height);
    // Example: a visible box of 120x80 gives side 120, margin 3 and a 126-pixel square, placed at
    // offsets 3 and 23. A side of 10 rounds to a margin of 0, raised to 1, for a 12-pixel square.
    int margin = static_cast<int>(std::lround(side * 0.025));
    if (margin == 0)
        margin = 1;
    const int newSide = side + 2 * margin;
    QImage square(newSide, newSide, QImage::Format_ARGB32);
    square.fill(Qt::transparent);
    // Integer division puts any odd extra pixel on the right or bottom.
    const int offsetX = (newSide - width) / 2;
    const int offsetY = (newSide - height) / 2;
    for (int y = 0; y < height; ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(source.constScanLine(top + y)) + left;
        auto* to = reinterpret_cast<QRgb*>(square.scanLine(offsetY + y)) + offsetX;
        std::copy(from, from + width, to);
    }
    image = square;
}

QImage LoadLogoPng(const QString& resourceName)
{
    TLogoCache& cache = Cache();
    // The lock covers the lookup, the decode and the insert, so two threads asking for one name
    // cannot both decode it.
    QMutexLocker locker(&cache.Lock);
    if (const auto found = cache.Images.constFind(resourceName); found != cache.Images.constEnd())
        return *found;
    QImage image(QStringLiteral(":/logos/") + resourceName);
    if (image.isNull())
        throw Exception(QStringLiteral("The logo resource \"%1\" cannot be loaded.").arg(resourceName));
    NormalizeLogo(image);
    // Counts only real decodes; cache hits leave the count as it is.
    ++cache.Decoded;
    cache.Images.insert(resourceName, image);
    return image;
}

QImage ProductLogo(const QString& itemText)
{
    const QString text = itemText.trimmed();
    for (int row = 0; row < LogoTableSize; ++row) {
        // The first matching row wins; no match gives a null image.
        if (MatchesRow(text, row))
            return LoadLogoPng(LogoTableResource(row));
    }
    return {};
}

QImage MainLogo()
{
    return LoadLogoPng(QString::fromLatin1(MainLogoResource));
}

QImage HeaderLogo(const QString& displayText)
{
    QImage logo = ProductLogo(displayText);
    // The prefix test replaces any table match.
    if (displayText.startsWith(QLatin1String("Pellix"), Qt::CaseInsensitive))
        logo = LoadLogoPng(QString::fromLatin1(PellixLogoResource));
    return logo.isNull() ? MainLogo() : logo;
}

QImage SelectorRowLogo(const QString& itemText, TProductTag tag)
{
    // The bot entry needs both the tag and an exact name, ignoring case.
    if (tag == ptBot && itemText.compare(QLatin1String(BotProductName), Qt::CaseInsensitive) == 0)
        return MainLogo();
    // The text before the first " - ", or the whole text when there is none: "X - 2" gives "X".
    const QString name = itemText.section(QStringLiteral(" - "), 0, 0).trimmed();
    if (name.compare(QLatin1String("Pellix"), Qt::CaseInsensitive) == 0)
        return LoadLogoPng(QString::fromLatin1(PellixLogoResource));
    return ProductLogo(itemText);
}

void PreloadLogos()
{
    // Any resource that is missing raises here. Starting from an empty cache, a full run decodes
    // 19 images.
    MainLogo();
    LoadLogoPng(QString::fromLatin1(PellixLogoResource));
    for (int row = 0; row < LogoTableSize; ++row)
        LoadLogoPng(LogoTableResource(row));
}

int DecodedLogoCount()
{
    QMutexLocker locker(&Cache().Lock);
    return Cache().Decoded;
}
