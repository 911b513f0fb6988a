/*
 * Checks the text a download shows for its size and speed. FormatFileSize turns byte counts into
 * KB or MB in the default locale. RateText reads a TRateSampler against a manual clock, and
 * SimpleRateText averages from a start tick. Each test fixes the locale through LocaleScope,
 * because decimal separators are part of the expected strings. Each test moves a ScopedManualClock
 * instead of sleeping, so every elapsed time is exact. The fixture's PollUntil acts like a view
 * that polls: it advances in 20 ms steps and calls RateText at each step, so the sampler gets
 * every intermediate reading rather than one jump.
 */
#include "downloads/DownloadRate.h"
#include "ManualClock.h"
#include "ScopedLanguage.h"

#include <QLocale>

#include <limits>

#include <gtest/gtest.h>

namespace {

// Runs a test body with the given default locale.
class LocaleScope {
public:
    // Saves the current default before replacing it, and the destructor puts it back, so the next
    // test starts with the locale it had before, even if this one returns early.
    explicit LocaleScope(const QLocale& locale) : FPrevious(QLocale()) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(FPrevious); }

private:
    QLocale FPrevious;
};

// Sizes under 1048576 bytes are whole kilobytes rounded to nearest: 511 gives 0 KB, 512 gives 1
// KB, and 1048575 gives 1024 KB rather than 1 MB. From one MiB up the text is MB with at most two
// decimals and no trailing zeros: 1572864 / 1048576 = 1.5, 1101004 gives 1.05, and 1053818 (just
// under 1.005) rounds to 1. A negative count shows "?".
TEST(FormatFileSizeTest, KilobytesBelowOneMebibyteThenMegabytes)
{
    LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    const struct {
        int64_t Bytes;
        const char* Text;
    } cases[] = {
        {-1, "?"},           {0, "0 KB"},           {511, "0 KB"},          {512, "1 KB"},
        {1048575, "1024 KB"}, {1048576, "1 MB"},     {1572864, "1.5 MB"},    {1101004, "1.05 MB"},
        {1053818, "1 MB"},    {5000000000LL, "4768.37 MB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFileSize(c.Bytes), QString::fromLatin1(c.Text)) << c.Bytes;
}

// The German locale writes 1.5 as 1,5, and 1024 KB gets no thousands separator.
TEST(FormatFileSizeTest, UsesTheLocalesDecimalSeparator)
{
    LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FormatFileSize(1572864), QStringLiteral("1,5 MB"));
    EXPECT_EQ(FormatFileSize(5000000000LL), QStringLiteral("4768,37 MB"));
    EXPECT_EQ(FormatFileSize(1048575), QStringLiteral("1024 KB"));
}

class RateTextTest : public ::testing::Test {
protected:
    // The clock has not moved since Start was read, so the sampler starts at Start and Elapsed
    // counts from the sampler's start.
    void SetUp() override { Sampler.Start(Time.Clock.TickMs()); }
    // Moves time forward in poll steps of 20 ms, feeding the byte count of each moment.
    QString PollUntil(uint64_t elapsedMs, int64_t total, const std::function<int64_t(uint64_t)>& bytesAt)
    {
        QString text;
        while (Elapsed < elapsedMs) {
            // Clamping makes the last poll land exactly on the requested time: from 470 with a
            // target of 480 the step goes to 480, not 490.
            Elapsed = std::min(Elapsed + 20, elapsedMs);
            Time.Clock.Set(Start + Elapsed);
            // Only the last poll's text is returned; the earlier polls just feed the sampler.
            text = RateText(Sampler, total, bytesAt(Elapsed));
        }
        return text;
    }

    LocaleScope English{QLocale(QLocale::English, QLocale::UnitedStates)};
    ScopedManualClock Time;
    // Read once at construction. PollUntil sets absolute times from it, so Elapsed stays an offset
    // across several PollUntil calls in one test.
    const uint64_t Start = Time.Clock.TickMs();
    uint64_t Elapsed = 0;
    TRateSampler Sampler;
};

TEST_F(RateTextTest, CalculatingDuringTheFirstHalfSecond)
{
    // 1049 bytes per ms is 1,049,000 B/s, which over 1048576 is about 1.0004 and shows as 1.00
    // MB/s.
    const auto steady = [](uint64_t ms) { return int64_t(ms) * 1049; };  // just above 1 MiB/s
    // 480 ms is still under half a second, so no rate is shown yet; by 520 ms there is one.
    EXPECT_EQ(PollUntil(480, -1, steady), QStringLiteral("Calculating speed..."));
    EXPECT_EQ(PollUntil(520, -1, steady), QStringLiteral("1.00 MB/s"));
}

TEST_F(RateTextTest, UnitsByRate)
{
    const struct {
        uint64_t ElapsedMs;
        int64_t Bytes;
        const char* Text;
    } cases[] = {
        {1000, 1048576, "1.00 MB/s"}, {1000, 1048575, "1024.0 KB/s"}, {1000, 1024, "1.0 KB/s"},
        {502, 514, "1023.9 B/s"},     {1000, 1, "1.0 B/s"},           {500, 3 * 524288, "3.00 MB/s"},
    };
    // A fresh sampler per case keeps readings from earlier cases out. With a single reading, the
    // rate is bytes over elapsed time: 1048575 B in 1 s is under one MiB/s and shows as 1024.0
    // KB/s, and 514 B in 0.502 s is about 1023.9 B/s. 1572864 B in exactly 0.5 s already gives
    // 3.00 MB/s. MB rates take two decimals, KB and B rates one.
    for (const auto& c : cases) {
        TRateSampler sampler;
        sampler.Start(Start);
        Time.Clock.Set(Start + c.ElapsedMs);
        EXPECT_EQ(RateText(sampler, -1, c.Bytes), QString::fromLatin1(c.Text)) << c.Bytes;
    }
}

TEST_F(RateTextTest, RemainingTimeOnlyOnceStable)
{
    // 100,000 / 1024 = 97.66, shown as 97.7 KB/s.
    const auto steady = [](uint64_t ms) { return int64_t(ms) * 100; };  // 100,000 B/s
    const int64_t total = 10'000'000;
    EXPECT_EQ(PollUntil(2980, total, steady), QStringLiteral("97.7 KB/s")) << "no time before 3 s";
    // At 3 s, 300,000 of 10,000,000 bytes are done, and 9,700,000 left at 100,000 B/s is 97 s.
    EXPECT_EQ(PollUntil(3000, total, steady), QStringLiteral("97.7 KB/s | ~97 sec left"));
    EXPECT_EQ(PollUntil(3500, -1, steady), QStringLiteral("97.7 KB/s")) << "unknown total: never a time";
}

TEST_F(RateTextTest, FewBytesInTheWindowShowNoRemainingTime)
{
    const auto slow = [](uint64_t ms) { return int64_t(ms) * 50; };  // 50,000 B/s: 250,000 bytes in 5 s
    // 6 s is past the 3 s mark of the test above, so the missing time comes from the small byte
    // count and not from age; 50,000 / 1024 = 48.8 KB/s.
    EXPECT_EQ(PollUntil(6000, 100'000'000, slow), QStringLiteral("48.8 KB/s"));
}

TEST_F(RateTextTest, RoundsTheRemainingTimeUp)
{
    // 4.2 s left at a steady 1 MiB/s.
    const auto steady = [](uint64_t ms) { return int64_t(ms) * 1048576 / 1000; };
    // After 4000 ms, 4 MiB have arrived (the last term), and 4.2 MiB remain. At 1 MiB/s that is
    // 4.2 s, which is shown rounded up to 5.
    const int64_t total = 4 * 1048576 + 1048576 / 5 + 4000 * int64_t(1048576) / 1000;
    EXPECT_EQ(PollUntil(4000, total, steady), QStringLiteral("1.00 MB/s | ~5 sec left"));
}

TEST_F(RateTextTest, WaitingAfterThreeSecondsWithoutDataThenBackAtOnce)
{
    int64_t bytes = 0;
    // Each poll adds 2000 bytes whatever the time, so the count grows on every step up to 2 s.
    const auto grows = [&](uint64_t) { return bytes += 2000; };
    PollUntil(2000, -1, grows);
    const auto stalls = [&](uint64_t) { return bytes; };
    // The last growth was at 2000 ms. 4980 ms is 2.98 s without data, so not yet waiting, and 5000
    // ms reaches 3 s.
    EXPECT_NE(PollUntil(4980, -1, stalls), QStringLiteral("Waiting for data..."));
    EXPECT_EQ(PollUntil(5000, -1, stalls), QStringLiteral("Waiting for data..."));
    {
        ScopedLanguage greek(ulGreek);
        // The same stalled state under another language gives the waiting text in that language.
        EXPECT_EQ(PollUntil(6000, -1, stalls), TranslateTo(ulGreek, QStringLiteral("Waiting for data...")));
    }
    bytes += 50000;
    Time.Clock.Advance(20);
    // One 20 ms step with new bytes brings back a rate at once, without another calculating phase.
    EXPECT_TRUE(RateText(Sampler, -1, bytes).endsWith(QStringLiteral("/s")));
}

TEST_F(RateTextTest, RestartedFileResetsTheMeasurement)
{
    const auto steady = [](uint64_t ms) { return int64_t(ms) * 1000; };
    // Four seconds at 1,000,000 B/s of a 100,000,000 byte total is past the 3 s mark, so a time
    // left is shown.
    EXPECT_EQ(PollUntil(4000, 100'000'000, steady).contains(QStringLiteral("sec left")), true);
    const uint64_t restart = Elapsed;
    // The byte count falls back to zero at the restart tick, as for a file started over.
    const auto restarted = [&](uint64_t ms) { return int64_t(ms - restart) * 1000; };
    // A falling count makes the measurement begin again: calculating for the first half second,
    // and no time left until 3 s after the restart.
    EXPECT_EQ(PollUntil(restart + 480, 100'000'000, restarted), QStringLiteral("Calculating speed..."));
    EXPECT_FALSE(PollUntil(restart + 2980, 100'000'000, restarted).contains(QStringLiteral("sec left")));
    EXPECT_TRUE(PollUntil(restart + 3100, 100'000'000, restarted).contains(QStringLiteral("sec left")));
}

TEST(SimpleRateTextTest, AverageSinceTheStart)
{
    LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    ScopedManualClock time;
    const uint64_t start = time.Clock.TickMs();
    time.Clock.Set(start + 900);
    // At 0.9 s the average is not shown yet. At 2 s, 3 MiB over 2 s is 1.5 MiB/s, and the
    // remaining 6 MiB take 4 s.
    EXPECT_EQ(SimpleRateText(start, 9 * 1048576, 3 * 1048576), QStringLiteral("Calculating speed..."));
    time.Clock.Set(start + 2000);
    EXPECT_EQ(SimpleRateText(start, 9 * 1048576, 3 * 1048576), QStringLiteral("1,50 MB/s | ~4 sec left"));
    // When received equals total, the time left part is dropped.
    EXPECT_EQ(SimpleRateText(start, 3 * 1048576, 3 * 1048576), QStringLiteral("1,50 MB/s"));
    // With no bytes received, the text still reads as calculating even after 2 s.
    EXPECT_EQ(SimpleRateText(start, 9 * 1048576, 0), QStringLiteral("Calculating speed..."));
}

// Sizes from a manifest can be anything up to the largest 64-bit count: the time left saturates
// instead of wrapping round to a negative number.
TEST(SimpleRateTextTest, HugeTotalsSaturate)
{
    LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    ScopedManualClock time;
    const uint64_t start = time.Clock.TickMs();
    time.Clock.Set(start + 2000);
    const int64_t most = std::numeric_limits<int64_t>::max();
    // One byte in 2 s would leave about 1.8e19 seconds; the shown time stops at 2147483647, the
    // largest signed 32-bit value, as it does at 1.5 MB/s.
    EXPECT_EQ(SimpleRateText(start, most, 1), QStringLiteral("0.00 MB/s | ~2147483647 sec left"));
    EXPECT_EQ(SimpleRateText(start, most, 3 * 1048576), QStringLiteral("1.50 MB/s | ~2147483647 sec left"));
    // (2^63 - 2) bytes in 2 s is 2^62 bytes per second, which is 2^42 = 4398046511104 MiB/s. The
    // single remaining byte still shows as ~1 sec, because the time is rounded up.
    EXPECT_EQ(SimpleRateText(start, most, most - 1), QStringLiteral("4398046511104.00 MB/s | ~1 sec left"));
    TRateSampler sampler;
    sampler.Start(start);
    time.Clock.Set(start + 4000);
    // 1 MiB in 4 s is 256 KB/s, and through the sampler only the rate is shown for this huge
    // total.
    EXPECT_EQ(RateText(sampler, most, 1 << 20), QStringLiteral("256.0 KB/s"));
}

}  // namespace
