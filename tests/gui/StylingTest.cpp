#include "ui/TrayMenuIcons.h"
#include "ui/UpdaterButton.h"
#include "ui/UiLanguages.h"
#include "ManualClock.h"

#include <QApplication>
#include <QTest>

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
    for (const auto& c : cases)
        EXPECT_EQ(TrayMenuImageIndex(c.Hint, c.Name, c.Hint, c.Radio, c.Checkable), c.Image) << c.Hint << c.Name;
}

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
    Time.Clock.Advance(1990);
    QTest::qWait(60);
    EXPECT_EQ(Button.DownloadState(), dvsComplete);
    Time.Clock.Advance(10);
    QTest::qWait(60);
    EXPECT_EQ(Button.DownloadState(), dvsIdle);
    EXPECT_EQ(Button.text(), QStringLiteral("Download"));
    Button.SetDownloadState(dvsFailed);
    EXPECT_EQ(Button.text(), QStringLiteral("Download"));
}

TEST_F(ButtonAnimationTest, CheckSpinStopsAtTheEndOfItsTurn)
{
    Button.SetIcon(uiCheck);
    Button.StartCheckAnimation();
    Time.Clock.Advance(100);
    EXPECT_DOUBLE_EQ(Button.CheckAngle(), 40.0);
    Button.StopCheckAnimation();
    Time.Clock.Advance(799);
    QTest::qWait(60);
    EXPECT_TRUE(Button.IsCheckAnimating()) << "800 ms more to the end of the turn";
    Time.Clock.Advance(1);
    QTest::qWait(60);
    EXPECT_FALSE(Button.IsCheckAnimating());
    EXPECT_DOUBLE_EQ(Button.CheckAngle(), 0.0);
}

}  // namespace
