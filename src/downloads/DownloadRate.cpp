/*
 * Formats byte counts and transfer rates for the status line. RateText keeps a TRateSampler ring
 * of (tick, bytes) samples, spaced at least 200 ms apart and covering about five seconds. It
 * measures the rate from the oldest kept sample to now, and adds the time left once that window is
 * long enough and has seen enough bytes. SimpleRateText instead averages over everything since one
 * start tick.
 */
#include "DownloadRate.h"

#include "platform/Clock.h"
#include "shell/UiLanguages.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

constexpr int64_t OneKiB = 1024;
constexpr int64_t OneMiB = 1048576;
constexpr uint64_t SampleSpacingMs = 200;
constexpr uint64_t WindowMs = 5000;
constexpr uint64_t StalledMs = 3000;
constexpr uint64_t RateAfterMs = 500;
constexpr uint64_t RemainingAfterMs = 3000;
constexpr int64_t RemainingAfterBytes = 262144;

// Leaves out group separators, so a rate prints as "1500.00 MB/s" with no thousands mark.
QLocale NumberLocale()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

QString Fixed(double value, int decimals)
{
    return NumberLocale().toString(value, 'f', decimals);
}

// The longest time left a text shows; sizes from a manifest can make any time, which saturates here
// instead of wrapping round.
constexpr double LongestSecondsLeft = 2147483647.0;

QString SecondsLeftText(double seconds)
{
    // Rounds up, so 0.2 seconds shows as 1.
    const double shown = std::min(std::ceil(seconds), LongestSecondsLeft);
    return Translate(QStringLiteral(" | ~%d sec left")).replace(QLatin1String("%d"), QString::number(static_cast<qint64>(shown)));
}

}  // namespace

QString FormatFileSize(int64_t bytes)
{
    if (bytes < 0)
        return QStringLiteral("?");
    // Below 1 MiB the value rounds to whole KB: 500 bytes shows "0 KB" and 3072 bytes shows "3
    // KB".
    if (bytes < OneMiB)
        return Fixed(static_cast<double>(bytes) / OneKiB, 0) + QStringLiteral(" KB");
    const QLocale locale = NumberLocale();
    QString text = locale.toString(static_cast<double>(bytes) / OneMiB, 'f', 2);
    const QString decimalPoint = locale.decimalPoint();
    // Trims trailing zeros and then a bare decimal point; in an English locale "1.50" becomes
    // "1.5" and "2.00" becomes "2".
    if (text.contains(decimalPoint)) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(decimalPoint))
            text.chop(decimalPoint.size());
    }
    return text + QStringLiteral(" MB");
}

void TRateSampler::Reset(uint64_t tick, int64_t bytes)
{
    Head = 0;
    Count = 0;
    LastBytes = bytes;
    LastChange = tick;
    Add(tick, bytes);
}

void TRateSampler::Add(uint64_t tick, int64_t bytes)
{
    // When the ring is full, the oldest sample gives way.
    if (Count == Capacity)
        DropOldest();
    const int slot = (Head + Count) % Capacity;
    SampleTicks[slot] = tick;
    SampleBytes[slot] = bytes;
    ++Count;
}

void TRateSampler::DropOldest()
{
    Head = (Head + 1) % Capacity;
    --Count;
}

QString RateText(TRateSampler& sampler, int64_t total, int64_t current)
{
    const uint64_t now = TickMs();
    if (current < 0)
        current = 0;
    // Fewer bytes than before, as when a file restarts, starts the window over at the lower count;
    // growth refreshes the stall clock instead.
    if (current < sampler.LastBytes) {
        sampler.Reset(now, current);
    } else if (current > sampler.LastBytes) {
        sampler.LastChange = now;
    }
    sampler.LastBytes = current;

    // Samples at most every 200 ms, and then drops samples older than five seconds while always
    // keeping one.
    if (sampler.Count == 0 || now - sampler.TickAt(sampler.Count - 1) >= SampleSpacingMs)
        sampler.Add(now, current);
    while (sampler.Count > 1 && now - sampler.TickAt(0) > WindowMs)
        sampler.DropOldest();

    // Three seconds without growth reads as waiting, whatever rate the window holds.
    if (now - sampler.LastChange >= StalledMs)
        return Translate(QStringLiteral("Waiting for data..."));

    QString text = Translate(QStringLiteral("Calculating speed..."));
    const uint64_t elapsed = now - sampler.TickAt(0);
    const int64_t delta = current - sampler.BytesAt(0);
    // Shows a rate only after half a second of window and some growth.
    if (elapsed < RateAfterMs || delta <= 0)
        return text;

    const double rate = static_cast<double>(delta) * 1000.0 / static_cast<double>(elapsed);
    if (rate >= OneMiB)
        text = Fixed(rate / OneMiB, 2) + QStringLiteral(" MB/s");
    else if (rate >= OneKiB)
        text = Fixed(rate / OneKiB, 1) + QStringLiteral(" KB/s");
    else
        text = Fixed(rate, 1) + QStringLiteral(" B/s");

    // The time left also needs three seconds and 256 KiB in the window, and a known total above
    // current. Example: 1 MiB/s with 10 MiB left gives "~10 sec left".
    if (elapsed >= RemainingAfterMs && delta >= RemainingAfterBytes && total > current) {
        const double seconds = static_cast<double>(total - current) / rate;
        if (seconds > 0 && seconds < LongestSecondsLeft)
            text += SecondsLeftText(seconds);
    }
    return text;
}

QString SimpleRateText(uint64_t startTick, int64_t total, int64_t current)
{
    const double seconds = static_cast<double>(TickMs() - startTick) / 1000.0;
    // Shows a rate only after one full second and some bytes.
    if (seconds < 1.0 || current <= 0)
        return Translate(QStringLiteral("Calculating speed..."));
    const double rate = static_cast<double>(current) / seconds;
    QString text = Fixed(rate / OneMiB, 2) + QStringLiteral(" MB/s");
    if (total > current)
        text += SecondsLeftText(static_cast<double>(total - current) / rate);
    return text;
}
