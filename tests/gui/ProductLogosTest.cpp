/*
 * Tests the product logo helpers. NormalizeLogo crops an image to its visible pixels and pads the
 * result to a transparent square. Logos are looked up by product text and tag, with the header
 * falling back to the main logo and selector rows not. The decoded images are cached, so
 * PreloadLogos and repeated loads decode each resource once.
 */
#include "ui/ProductLogos.h"
#include "platform/Exceptions.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

TEST(ProductLogosTest, NormalisingCropsToTheVisibleBoxAndPadsToASquare)
{
    QImage image(400, 300, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // A 200 by 100 visible block at (50, 120) on a transparent 400 by 300 image.
    QPainter(&image).fillRect(QRect(50, 120, 200, 100), QColor(10, 200, 30));
    NormalizeLogo(image);
    // The longest side, 200, plus a 5-pixel margin on each side gives 210. The 100-pixel height is
    // centred: (210 - 100) / 2 = 55 above it.
    ASSERT_EQ(image.size(), QSize(210, 210));
    // The probes check just inside and just outside each edge: x 4 and 5, 204 and 205; y 54 and
    // 55, 154 and 155.
    EXPECT_EQ(qAlpha(image.pixel(4, 105)), 0);
    EXPECT_EQ(image.pixel(5, 55), qRgb(10, 200, 30));
    EXPECT_EQ(image.pixel(204, 154), qRgb(10, 200, 30));
    EXPECT_EQ(qAlpha(image.pixel(205, 155)), 0);
    EXPECT_EQ(qAlpha(image.pixel(100, 54)), 0);

    QImage empty(64, 32, QImage::Format_ARGB32);
    empty.fill(Qt::transparent);
    NormalizeLogo(empty);
    // With no visible pixel, there is no box to crop to.
    EXPECT_EQ(empty.size(), QSize(64, 32)) << "a fully transparent logo stays as it is";

    QImage dot(10, 10, QImage::Format_ARGB32);
    dot.fill(Qt::transparent);
    dot.setPixel(3, 3, qRgba(255, 0, 0, 255));
    NormalizeLogo(dot);
    // One visible pixel plus a margin of one on each side gives 3 by 3.
    EXPECT_EQ(dot.size(), QSize(3, 3)) << "the margin is at least one pixel";
}

TEST(ProductLogosTest, TableMatchesByNameSeparatorAndVyrdRegion)
{
    const QImage vyrd = LoadLogoPng(QStringLiteral("VYRD_LOGO"));
    EXPECT_EQ(ProductLogo(QStringLiteral("Vyrd (East)")), vyrd);
    // Matching ignores surrounding spaces and case, and accepts a name followed by " - ".
    EXPECT_EQ(ProductLogo(QStringLiteral("  vyrd - Region ")), vyrd);
    // A longer word starting with the same name does not match.
    EXPECT_TRUE(ProductLogo(QStringLiteral("Vyrdish")).isNull());
    EXPECT_EQ(ProductLogo(QStringLiteral("Mistwood - Herbs")), LoadLogoPng(QStringLiteral("MISTWOOD_LOGO")));
    EXPECT_TRUE(ProductLogo(QStringLiteral("Pellix")).isNull()) << "Pellix sits outside the table";
}

// The header falls back to the main logo, the selector's rows do not; the bot's logo in a row
// needs the bot's tag and name.
TEST(ProductLogosTest, HeaderAndRowsChooseTheirLogos)
{
    const QImage main = LoadLogoPng(QStringLiteral("KESTROVANE_LOGO"));
    const QImage pellix = LoadLogoPng(QStringLiteral("PELLIX_LOGO"));
    const QImage mistwood = LoadLogoPng(QStringLiteral("MISTWOOD_LOGO"));
    const struct {
        const char* Text;
        TProductTag Tag;
        QImage Header;
        QImage Row;
    } cases[] = {
        {"Kestrovan(en)", ptBot, main, main},
        {"KESTROVAN(EN)", ptBot, main, main},
        {"Kestrovan(en)", ptScript, main, QImage()},
        {"Kestrovan(de)", ptBot, main, QImage()},
        {"Pellix - Smart looting", ptScript, pellix, pellix},
        {"pellixir - Potions", ptScript, pellix, QImage()},
        {"Mistwood - Herbs", ptScript, mistwood, mistwood},
        {"Mistwood - Herbs", ptBot, mistwood, mistwood},
        {"Unknown product", ptScript, main, QImage()},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.Text);
        EXPECT_EQ(HeaderLogo(text), c.Header) << c.Text;
        EXPECT_EQ(SelectorRowLogo(text, c.Tag), c.Row) << c.Text << " tag " << c.Tag;
    }
    // MainLogo is the same image the header falls back to.
    EXPECT_EQ(MainLogo(), main);
}

TEST(ProductLogosTest, EveryResourceLoadsOnceAndIsSquare)
{
    // Decodes every logo resource into the process-wide cache.
    PreloadLogos();
    const int decoded = DecodedLogoCount();
    EXPECT_EQ(decoded, 19);
    // A second preload and a repeated load both come from the cache, so the decode count stays
    // put.
    PreloadLogos();
    const QImage first = LoadLogoPng(QStringLiteral("KESTROVANE_LOGO"));
    EXPECT_EQ(LoadLogoPng(QStringLiteral("KESTROVANE_LOGO")), first);
    EXPECT_EQ(DecodedLogoCount(), decoded) << "cached logos are not decoded again";
    // Every table entry must decode to a square image with an alpha channel, as NormalizeLogo
    // leaves it.
    for (int row = 0; row < LogoTableSize; ++row) {
        const QImage logo = LoadLogoPng(LogoTableResource(row));
        EXPECT_EQ(logo.width(), logo.height()) << LogoTableResource(row).toStdString();
        EXPECT_TRUE(logo.hasAlphaChannel());
    }
    // An unknown resource name throws instead of returning a null image.
    EXPECT_THROW(LoadLogoPng(QStringLiteral("NO_SUCH_LOGO")), Exception);
}

}  // namespace
