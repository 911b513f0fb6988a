/*
 * Tests the look of the updater's widgets: which image a tray menu item gets from its text and
 * name, the glyph and colour for each archive state in the file list, and the timing of the
 * updater button's animations. It also checks the item sizes and background of dark popup menus.
 * The button tests run under a manual clock, so time moves only when Advance is called; the events
 * pumped in between let the button's timer notice the new time.
 */
#include "shell/UiLanguages.h"
#include "ui/DarkPopupMenus.h"
#include "ui/FileList.h"
#include "ui/TrayMenuIcons.h"
#include "ui/UpdaterButton.h"
#include "EventPumping.h"
#include "ManualClock.h"

#include <QApplication>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

TEST(TrayMenuIconsTest, ImagesByKeywords)
{
    const struct {
        const char* Hint;
        const char* Name;
        bool Radio;
        bool Checkable;
        int Image;
    } cases[] = {
        {"Order custom script", "", false, false, 2},   {"Change server", "", false, false, 17},
        {"Start updater with Windows", "", false, true, -1}, {"Check for updates", "", false, false, 0},
        {"Close", "", false, false, 7},                  {"Show", "", false, false, 6},
        {"Kestrovane Bot Website", "", false, false, 18}, {"Server 2", "", true, true, -1},
        {"", "miAutoCheck", false, true, -1},            {"Discord", "", false, false, 8},
        {"Purchase", "", false, false, 5},                {"Bot setup guide", "", false, false, 11},
    };
    // The hint is passed as both the first and the third argument. Every checkable case, radio or
    // not and whatever its text, expects -1.
    for (const auto& c : cases)
        EXPECT_EQ(TrayMenuImageIndex(c.Hint, c.Name, c.Hint, c.Radio, c.Checkable), c.Image) << c.Hint << c.Name;
}

TEST(FileListTest, ZipStatesHaveTheirGlyphsAndTheProcessedOneBlinksWhileDownloading)
{
    const struct {
        TZipState State;
        bool Downloading;
        uint64_t Tick;
        QString Glyph;
        QColor Colour;
    } cases[] = {
        {zsWaiting, false, 0, QStringLiteral("\u00B7"), QColor(140, 147, 155)},
        {zsProcessing, false, 0, QStringLiteral("\u25CC"), QColor(238, 190, 70)},
        {zsProcessing, true, 239, QStringLiteral("\u25D4"), QColor(238, 190, 70)},
        {zsProcessing, true, 240, QStringLiteral("\u25CC"), QColor(238, 190, 70)},
        {zsExtracted, true, 0, QStringLiteral("\u2713"), QColor(144, 183, 173)},
        {zsInstalled, false, 0, QStringLiteral("\u2713"), QColor(92, 207, 117)},
        {zsFailed, false, 0, QStringLiteral("X"), QColor(242, 92, 92)},
        {static_cast<TZipState>(7), false, 0, QStringLiteral("\u00B7"), QColor(140, 147, 155)},
    };
    // Tick 239 shows the alternate glyph and tick 240 shows the idle one again, so the blink
    // changes phase between them; the colour stays the same. State 7 is outside the listed states
    // and falls back to the waiting glyph and colour.
    for (const auto& c : cases) {
        const auto [glyph, colour] = TFileList::StateGlyph(c.State, c.Downloading, c.Tick);
        EXPECT_EQ(glyph, c.Glyph) << c.State << " " << c.Tick;
        EXPECT_EQ(colour, c.Colour) << c.State;
    }
}

// Time is declared before Button, so it is constructed first and destroyed last, and the button
// lives entirely under the manual clock.
class ButtonAnimationTest : public ::testing::Test {
protected:
    ScopedManualClock Time;
    TUpdaterButton Button;
};

TEST_F(ButtonAnimationTest, DownloadFigureReturnsToIdleAfterTwoSeconds)
{
    Button.SetIcon(uiDownload);
    Button.SetDownloadState(dvsDownloading);
    Button.SetDownloadState(dvsComplete);
    EXPECT_EQ(Button.text(), QStringLiteral("Downloaded"));
    // At 1990 ms the completed state still holds; only at 2000 ms does it return to idle.
    Time.Clock.Advance(1990);
    PumpEventsFor(100);  // a few ticks of the button's timer
    EXPECT_EQ(Button.DownloadState(), dvsComplete);
    Time.Clock.Advance(10);
    EXPECT_TRUE(PumpEventsUntil([this] { return Button.DownloadState() == dvsIdle; }));
    EXPECT_EQ(Button.text(), QStringLiteral("Download"));
    // A failure arriving while idle leaves the caption at "Download".
    Button.SetDownloadState(dvsFailed);
    EXPECT_EQ(Button.text(), QStringLiteral("Download"));
}

TEST_F(ButtonAnimationTest, CheckSpinStopsAtTheEndOfItsTurn)
{
    Button.SetIcon(uiCheck);
    Button.StartCheckAnimation();
    Time.Clock.Advance(100);
    // 40 degrees after 100 ms is 0.4 degrees per ms, so a full turn takes 900 ms.
    EXPECT_DOUBLE_EQ(Button.CheckAngle(), 40.0);
    Button.StopCheckAnimation();
    // The stop came 100 ms into the turn, so the turn ends at 900 ms. At 899 ms the spin still
    // runs; one more millisecond ends it at angle 0.
    Time.Clock.Advance(799);
    PumpEventsFor(100);
    EXPECT_TRUE(Button.IsCheckAnimating()) << "800 ms more to the end of the turn";
    Time.Clock.Advance(1);
    EXPECT_TRUE(PumpEventsUntil([this] { return !Button.IsCheckAnimating(); }));
    EXPECT_DOUBLE_EQ(Button.CheckAngle(), 0.0);
}

}  // namespace

namespace {

TEST(DarkMenuTest, ItemsAreTwentyEightPixelsAndSeparatorsNineAndDisabled)
{
    QMenu menu;
    QAction* first = menu.addAction(QStringLiteral("Check for updates"));
    QAction* separator = menu.addSeparator();
    QAction* last = menu.addAction(QStringLiteral("Close"));
    ApplyDarkMenu(&menu);
    // Polishing and sizing first make actionGeometry reflect the dark style's metrics.
    menu.ensurePolished();
    menu.adjustSize();
    EXPECT_EQ(menu.actionGeometry(first).height(), 28);
    EXPECT_EQ(menu.actionGeometry(separator).height(), 9);
    EXPECT_EQ(menu.actionGeometry(last).height(), 28);
    EXPECT_FALSE(separator->isEnabled()) << "a separator cannot be selected";
    QFont captionFont(QStringLiteral("Segoe UI"));
    captionFont.setPixelSize(13);
    // The item is at least as wide as its caption in 13 px Segoe UI plus 76 pixels of room.
    EXPECT_GE(menu.actionGeometry(first).width(), QFontMetrics(captionFont).horizontalAdvance(first->text()) + 76);
    const QImage shot = menu.grab().toImage();
    // Two pixels in from the left edge, on the first item's middle row, the menu background is
    // (36, 36, 36).
    EXPECT_EQ(QColor(shot.pixel(2, menu.actionGeometry(first).center().y())), QColor(36, 36, 36));
}

}  // namespace
