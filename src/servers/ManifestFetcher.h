#pragma once

#include <QHash>
#include <QString>

#include <pugixml.hpp>

#include <cstdint>
#include <functional>
#include <optional>

// The window's way to read a manifest as text: through a 30-second cache keyed by the lower-cased
// host and the path, one fetch at a time, waiting while the window keeps handling events.
class TManifestFetcher final {
public:
    // Where a failed fetch is reported: the message and a detail (empty here).
    using TErrorSink = std::function<void(const QString& message, const QString& detail)>;

    void SetErrorSink(TErrorSink sink) { FErrorSink = std::move(sink); }
    // The manifest text; empty on any failure, and for 30 seconds after a failed fetch.
    QString FetchManifest(const QString& host, const QString& path);
    bool Fetching() const { return FFetchingManifest; }
    // Ends the fetch under way (while the window handles events during it): it returns the empty
    // text at once, reports nothing and is not remembered as a failure. Ending the application
    // does the same.
    void RequestStop() { FStopRequested = true; }
    // Forgets every cached text (the user changed the server).
    void Clear();

private:
    QHash<QString, QString> FManifestCache;
    QHash<QString, uint64_t> FManifestTimes;
    bool FFetchingManifest = false;
    bool FStopRequested = false;
    TErrorSink FErrorSink;
};

inline constexpr uint32_t ManifestTimeoutMs = 4000;
// A manifest's whole download from one server: a manifest is kilobytes, so only a server that
// drips comes near it.
inline constexpr uint32_t ManifestDeadlineMs = 15000;
inline constexpr uint64_t ManifestCacheMs = 30000;
// The availability file is waited for without handling events: never longer than its timeout.
inline constexpr uint32_t AvailabilityTimeoutMs = 3000;

// The date at which the bot project's file set became available, from the availability file on
// Server 2; nothing on any failure. Waits for the download without handling events.
std::optional<QString> CheckAvailability(const pugi::xml_node& botProject);
