/*
 * Renders the updater's button icons, download-state figures, tray menu icons, fallback glyphs and
 * language flags into transparent images and checks them pixel by pixel. The helpers at the top
 * paint into a square premultiplied ARGB image filled with transparency. The tests then read alpha
 * or colour at chosen points. Icon positions are reasoned on a 24-unit grid, so a 48-pixel drawing
 * has scale 2 and grid point g lands near pixel 2g.
 */
#include "ui/ButtonIcons.h"
#include "ui/LanguageFlags.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

// Starts each image fully transparent, so any non-zero alpha read later comes from the drawing
// call.
QImage Transparent(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage Paint(int side, const std::function<void(QPainter&)>& draw)
{
    QImage image = Transparent(side);
    QPainter painter(&image);
    draw(painter);
    return image;
}

// Draws at the origin in the icon's normal, not hovered, colour; by default the icon is upright
// and closed.
QImage Icon(TUpdaterIcon icon, int side, qreal rotation = 0, bool open = false)
{
    return Paint(side, [&](QPainter& painter) {
        DrawUpdaterIcon(painter, icon, {0, 0}, side, UpdaterIconColor(icon, false), rotation, open);
    });
}

// Download figures here are 48 pixels square, scale 2 on the 24-unit grid.
QImage Figure(TDownloadVisualState state, qint64 elapsedMs)
{
    return Paint(48, [&](QPainter& painter) { DrawDownloadStateFigure(painter, state, {0, 0}, 48, elapsedMs); });
}

int Alpha(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

// A pixel counts as ink when its alpha is above half, which leaves out faint smoothed edges.
bool Inked(const QImage& image, int x, int y)
{
    return Alpha(image, x, y) > 127;
}

bool IsBlank(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (Alpha(image, x, y) != 0)
                return false;
    return true;
}

::testing::AssertionResult ColourNear(const QImage& image, int x, int y, const QColor& expected, int tolerance = 0)
{
    // Requires full opacity as well as each channel within tolerance, so a half-covered edge pixel
    // fails even if its colour is right. The failure message gives the actual colour as #AARRGGBB.
    const QColor actual = image.pixelColor(x, y);
    if (actual.alpha() == 255 && std::abs(actual.red() - expected.red()) <= tolerance &&
        std::abs(actual.green() - expected.green()) <= tolerance &&
        std::abs(actual.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") is "
                                         << actual.name(QColor::HexArgb).toStdString() << ", expected "
                                         << expected.name().toStdString();
}

// The first inked row from the top in column x, or -1 if the column has none.
int TopmostInkRow(const QImage& image, int x)
{
    for (int y = 0; y < image.height(); ++y)
        if (Inked(image, x, y))
            return y;
    return -1;
}

TEST(LanguageFlagTest, CharacteristicColoursAtCharacteristicPoints)
{
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    const struct {
        int Language;
        int X;
        int Y;
        QColor Expected;
        int Tolerance;
    } cases[] = {
        {0, 15, 10, {200, 16, 53}, 0},    // centre of the red cross
        {0, 6, 0, {1, 36, 112}, 0},       // navy field
        {0, 6, 5, {200, 16, 53}, 30},     // upper hoist: red below the white diagonal...
        {0, 6, 3, white, 30},
        {0, 23, 3, {200, 16, 53}, 30},    // ...upper fly: red above it
        {0, 23, 5, white, 30},
        {0, 12, 2, white, 0},             // white border of the red cross
        {1, 1, 1, {0, 155, 53}, 0},
        {1, 5, 10, {255, 223, 0}, 30},
        {1, 15, 15, {0, 39, 156}, 0},
        {2, 20, 5, {241, 196, 0}, 0},     // band rows 5-14
        {2, 20, 14, {241, 196, 0}, 0},
        {2, 20, 4, {170, 27, 32}, 0},
        {2, 20, 15, {170, 27, 32}, 0},
        {2, 9, 11, {170, 27, 32}, 0},
        {2, 8, 7, {184, 105, 105}, 0},
        {3, 6, 6, {255, 222, 0}, 20},
        {3, 25, 16, {222, 41, 48}, 0},
        {4, 1, 10, white, 0},
        {4, 15, 6, {205, 42, 53}, 0},
        {4, 16, 14, {0, 71, 160}, 0},
        {4, 4, 2, black, 0},             // heaven: three whole bars
        {4, 4, 4, black, 0},
        {4, 25, 2, white, 0},            // water: broken, whole, broken
        {4, 25, 4, black, 0},
        {4, 4, 16, white, 0},            // fire: whole, broken, whole
        {4, 4, 18, black, 0},
        {4, 25, 18, white, 0},           // earth: all broken
        {4, 2, 3, white, 0},             // rows between bars stay white
        {5, 1, 1, {13, 94, 175}, 0},
        {5, 5, 1, white, 0},             // canton cross
        {5, 1, 5, white, 0},
        {5, 20, 1, {13, 94, 175}, 0},    // stripes: 0-1 blue, 2-3 white, 17-19 blue
        {5, 20, 3, white, 0},
        {5, 20, 19, {13, 94, 175}, 0},
        {5, 20, 16, white, 0},
    };
    // Each flag must be 30 x 20, and each point is checked against its own tolerance.
    for (const auto& c : cases) {
        const QImage flag = LanguageFlag(c.Language);
        ASSERT_EQ(flag.size(), QSize(30, 20)) << "language " << c.Language;
        EXPECT_TRUE(ColourNear(flag, c.X, c.Y, c.Expected, c.Tolerance)) << "language " << c.Language;
    }
    // Indices outside 0 to 5 give a null image.
    EXPECT_TRUE(LanguageFlag(-1).isNull());
    EXPECT_TRUE(LanguageFlag(6).isNull());
}

TEST(ButtonIconsTest, FolderChevronPointsDownWhenClosedAndUpWhenOpen)
{
    // The open flag flips the chevron. The closed icon has ink at (24,29) and none at (24,20), and
    // the open icon is the reverse. The side points (14,20) and (14,29) move the opposite way.
    const QImage closed = Icon(uiFolder, 48, 0, false);
    const QImage open = Icon(uiFolder, 48, 0, true);
    // Grid (12,15) and (12,10) at scale 2.
    EXPECT_TRUE(Inked(closed, 24, 29));
    EXPECT_FALSE(Inked(closed, 24, 20));
    EXPECT_TRUE(Inked(open, 24, 20));
    EXPECT_FALSE(Inked(open, 24, 29));
    EXPECT_TRUE(Inked(closed, 14, 20));
    EXPECT_TRUE(Inked(open, 14, 29));
}

TEST(ButtonIconsTest, CancelInksBothDiagonalsInTheGivenColourAtTheGivenPlace)
{
    // Drawn 48 wide at offset (6,6) in a 60-pixel image, so grid unit g lands at pixel 6 + 2g.
    const QImage image = Paint(60, [](QPainter& painter) {
        DrawUpdaterIcon(painter, uiCancel, {6, 6}, 48, UpdaterIconColor(uiCancel, false));
    });
    const QColor red(233, 107, 104);
    // Grid points 6, 9, ..., 18 on both diagonals: (6+2g, 6+2g) on one and (6+2(24-g)-1, 6+2g) on
    // the other, e.g. g = 6 gives (18,18) and (41,18).
    for (int grid = 6; grid <= 18; grid += 3) {
        EXPECT_TRUE(ColourNear(image, 6 + 2 * grid, 6 + 2 * grid, red)) << grid;
        EXPECT_TRUE(ColourNear(image, 6 + 2 * (24 - grid) - 1, 6 + 2 * grid, red)) << grid;
    }
    // (30,12) and (12,30) lie between the arms at the top and on the left, and must stay empty.
    EXPECT_EQ(Alpha(image, 30, 12), 0);
    EXPECT_EQ(Alpha(image, 12, 30), 0);
    EXPECT_EQ(Alpha(image, 4, 4), 0) << "nothing before topLeft";

    // A 2.5-unit pen at scale 2 crosses a 45-degree row about 5 * sqrt(2) pixels wide.
    int run = 0;
    // Row 20 is grid 7. Over x 0 to 29 only one diagonal crosses it, near x 20, so the count
    // measures one stroke's width: 5 * sqrt(2) is about 7.07, hence 6 to 8.
    for (int x = 0; x < 30; ++x)
        run += Inked(image, x, 6 + 14) ? 1 : 0;
    EXPECT_GE(run, 6);
    EXPECT_LE(run, 8);

    const QImage disabled = Paint(48, [](QPainter& painter) {
        DrawUpdaterIcon(painter, uiCancel, {0, 0}, 48, DisabledIconColor);
    });
    EXPECT_TRUE(ColourNear(disabled, 24, 24, DisabledIconColor));
}

TEST(ButtonIconsTest, RotationTurnsTheIconAboutItsCentre)
{
    const QImage upright = Icon(uiCheck, 48);
    const QImage turned = Icon(uiCheck, 48, 90);
    // maxDifference compares the turned icon with the upright one moved by the quarter turn,
    // allowing 40 alpha levels for smoothing. changed counts pixels that differ strongly from the
    // upright icon at the same place.
    int maxDifference = 0;
    int changed = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 48; ++x) {
            // A clockwise quarter turn about (24,24) brings upright (y, 47 - x) to (x, y).
            maxDifference = std::max(maxDifference, std::abs(Alpha(turned, x, y) - Alpha(upright, y, 47 - x)));
            changed += std::abs(Alpha(turned, x, y) - Alpha(upright, x, y)) > 127 ? 1 : 0;
        }
    }
    EXPECT_LE(maxDifference, 40);
    EXPECT_GT(changed, 100) << "the arrows are not symmetric under a quarter turn, so ink must move";
}

TEST(ButtonIconsTest, HoverBrightensOnlyCheckAndSave)
{
    // Walks every value from uiCheck to uiBrowseFolder. Only check and save change colour on
    // hover, and every icon except uiNone has an opaque colour and draws something at 24 pixels.
    for (int i = uiCheck; i <= uiBrowseFolder; ++i) {
        const auto icon = TUpdaterIcon(i);
        const bool brightens = icon == uiCheck || icon == uiSave;
        EXPECT_EQ(UpdaterIconColor(icon, true) != UpdaterIconColor(icon, false), brightens) << i;
        if (icon != uiNone) {
            EXPECT_EQ(UpdaterIconColor(icon, false).alpha(), 255) << i;
            EXPECT_FALSE(IsBlank(Icon(icon, 24))) << i;
        }
    }
    EXPECT_EQ(UpdaterIconColor(uiSave, true), QColor(104, 227, 147));
    EXPECT_TRUE(IsBlank(Icon(uiNone, 24)));
}

TEST(DownloadStateFigureTest, ArrowSlidesDownOverAnEightHundredMillisecondCycle)
{
    // Times 0, 720 and 2400 ms: 720 is nine tenths of the 800 ms cycle, and 2400 is exactly three
    // cycles, so it must match time 0.
    const QImage start = Figure(dvsDownloading, 0);
    const QImage late = Figure(dvsDownloading, 720);
    const QImage wrapped = Figure(dvsDownloading, 800 * 3);
    const int top = TopmostInkRow(start, 24);
    ASSERT_GE(top, 0);
    // Nine tenths of the cycle is 4.5 units, 9 pixels at scale 2.
    EXPECT_NEAR(TopmostInkRow(late, 24) - top, 9, 0.5);
    EXPECT_EQ(TopmostInkRow(wrapped, 24), top);
    // The tray does not move.
    EXPECT_TRUE(ColourNear(start, 24, 44, {245, 187, 53}));
    EXPECT_TRUE(ColourNear(late, 24, 44, {245, 187, 53}));
}

TEST(DownloadStateFigureTest, FinishedStatesShowTickOrCrossAndIdleShowsNothing)
{
    // The complete figure has ink of this colour at (20,35) and none at the centre, the failed
    // figure has its colour at the centre, and the idle figure is blank.
    EXPECT_TRUE(ColourNear(Figure(dvsComplete, 0), 20, 35, {70, 204, 115}));
    EXPECT_EQ(Alpha(Figure(dvsComplete, 0), 24, 24), 0);
    EXPECT_TRUE(ColourNear(Figure(dvsFailed, 0), 24, 24, {233, 107, 104}));
    EXPECT_TRUE(IsBlank(Figure(dvsIdle, 0)));
}

TEST(TrayMenuIconTest, EveryImageIsTransparentTwentyPixelArgb)
{
    // uiNone and index 16 may be blank. Every other index must draw something, and every image
    // keeps a transparent corner.
    for (int i = 0; i < TrayMenuIconCount; ++i) {
        const QImage image = TrayMenuIconImage(i);
        ASSERT_EQ(image.size(), QSize(20, 20)) << i;
        EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied) << i;
        EXPECT_EQ(Alpha(image, 0, 0), 0) << i;
        if (i != uiNone && i != 16) {
            EXPECT_FALSE(IsBlank(image)) << i;
        }
    }
    // A size argument gives a square of that size; indices outside 0 to TrayMenuIconCount - 1 give
    // a null image.
    EXPECT_EQ(TrayMenuIconImage(3, 32).size(), QSize(32, 32));
    EXPECT_TRUE(TrayMenuIconImage(-1).isNull());
    EXPECT_TRUE(TrayMenuIconImage(TrayMenuIconCount).isNull());
}

TEST(TrayMenuIconTest, ColourVersionsAndGoldLineIcons)
{
    const QImage cancel = TrayMenuIconImage(7);
    EXPECT_TRUE(ColourNear(cancel, 10, 10, Qt::white, 10));
    EXPECT_TRUE(ColourNear(cancel, 4, 10, {230, 83, 88}));
    EXPECT_TRUE(ColourNear(cancel, 10, 4, {230, 83, 88}));

    const QImage server = TrayMenuIconImage(17);
    EXPECT_TRUE(ColourNear(server, 5, 4, {99, 125, 150}));
    EXPECT_TRUE(ColourNear(server, 5, 15, {70, 95, 119}));

    const QImage globe = TrayMenuIconImage(3);
    EXPECT_TRUE(ColourNear(globe, 5, 11, {38, 143, 203}));

    // The download entry has no colour version: its opaque pixels are the gold line icon.
    const QImage download = TrayMenuIconImage(uiDownload);
    int opaque = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            if (Alpha(download, x, y) == 255) {
                ++opaque;
                EXPECT_TRUE(ColourNear(download, x, y, {245, 187, 53}));
            }
        }
    }
    EXPECT_GT(opaque, 10);
}

TEST(FallbackGlyphTest, BoxFilteredAliasedInkIsExactlyPremultiplied)
{
    // Each glyph is 20 x 20 with 16 samples per pixel, all in the icon's colour. Alpha must
    // therefore be drawn * 255 / 16, and each channel drawn * colour / 16, for some count from 0
    // to 16.
    for (int i = uiCheck; i <= uiBrowseFolder; ++i) {
        const auto icon = TUpdaterIcon(i);
        const QImage glyph = FallbackGlyph(icon);
        ASSERT_EQ(glyph.size(), QSize(20, 20)) << i;
        ASSERT_EQ(glyph.format(), QImage::Format_ARGB32_Premultiplied) << i;
        const QColor colour = UpdaterIconColor(icon, false);
        bool partial = false;
        for (int y = 0; y < 20; ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(glyph.constScanLine(y));
            for (int x = 0; x < 20; ++x) {
                // Every covered sub-pixel carries the icon colour, so the pixel follows from the count.
                int drawn = 0;
                // Finds the sample count that matches the alpha by trying 0 to 16; alpha 127
                // matches 8, since 8 * 255 / 16 = 127. An alpha of 100 matches none, because 6 and
                // 7 give 95 and 111, so the next assert fails.
                while (drawn <= 16 && drawn * 255 / 16 != qAlpha(row[x]))
                    ++drawn;
                ASSERT_LE(drawn, 16) << "icon " << i << " alpha " << qAlpha(row[x]) << " at " << x << "," << y;
                // Uses the same count with integer division, e.g. 8 samples of red 233 give 8 *
                // 233 / 16 = 116.
                ASSERT_EQ(qRed(row[x]), drawn * colour.red() / 16) << "icon " << i << " at " << x << "," << y;
                ASSERT_EQ(qGreen(row[x]), drawn * colour.green() / 16) << "icon " << i << " at " << x << "," << y;
                ASSERT_EQ(qBlue(row[x]), drawn * colour.blue() / 16) << "icon " << i << " at " << x << "," << y;
                partial = partial || (drawn > 0 && drawn < 16);
            }
        }
        for (const QPoint corner : {QPoint(0, 0), QPoint(19, 0), QPoint(0, 19), QPoint(19, 19)})
            EXPECT_EQ(qAlpha(glyph.pixel(corner)), 0) << "icon " << i;
        // Every drawn icon must have at least one partly covered pixel, and uiNone must have none.
        EXPECT_EQ(partial, icon != uiNone) << i;
    }
    // Where the strokes of the X cross, whole blocks are ink.
    EXPECT_TRUE(ColourNear(FallbackGlyph(uiCancel), 10, 10, {233, 107, 104}));
    // A size argument gives a glyph of that size.
    EXPECT_EQ(FallbackGlyph(uiCancel, 16).size(), QSize(16, 16));
}

}  // namespace
