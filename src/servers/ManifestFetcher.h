#pragma once

#include "ManifestSignature.h"

#include <QHash>
#include <QList>
#include <QString>

#include <pugixml.hpp>

#include <cstdint>
#include <functional>
#include <optional>

class TLocalSettings;

// The keys that manifests must be signed with, and the settings that keep the newest signing time
// accepted per manifest. Without keys nothing is checked and no signature is fetched.
struct TManifestTrust {
    QList<TSigningKey> Keys;
    TLocalSettings* Settings = nullptr;  // without it, signatures are checked but no time is kept
};

// The window's way to read a manifest as text: through a 30-second cache keyed by the lower-cased
// host and the path, one fetch at a time, waiting while the window keeps handling events. With
// pinned keys a server's manifest counts only with a valid signature from the same server, no
// older than the last one accepted; else the next server is tried.
class TManifestFetcher final {
public:
    // Where a failed fetch is reported: the message and a detail (empty here).
    using TErrorSink = std::function<void(const QString& message, const QString& detail)>;
    // Asked at every fetch, so that keys and settings given to the owner later still count.
    using TTrustSource = std::function<TManifestTrust()>;

    void SetErrorSink(TErrorSink sink) { FErrorSink = std::move(sink); }
    void SetTrustSource(TTrustSource source) { FTrustSource = std::move(source); }
    TManifestTrust Trust() const { return FTrustSource ? FTrustSource() : TManifestTrust{}; }
    // The manifest text; empty on any failure, and for 30 seconds after a failed fetch.
    QString FetchManifest(const QString& host, const QString& path);
    bool Fetching() const { return FFetchingManifest; }
    // Ends the fetch under way (while the window handles events during it): it returns the empty
    // text at once, reports nothing and is not remembered as a failure. Ending the application
    // does the same.
    void RequestStop() { FStopRequested = true; }
    // Forgets every cached text (the user changed the server).
    void Clear();

    // The date at which the bot project's file set became available, from the availability file
    // on Server 2; nothing on any failure, a missing or invalid signature included. Waits for the
    // download without handling events.
    std::optional<QString> CheckAvailability(const pugi::xml_node& botProject) const;

private:
    QHash<QString, QString> FManifestCache;
    QHash<QString, uint64_t> FManifestTimes;
    bool FFetchingManifest = false;
    bool FStopRequested = false;
    TErrorSink FErrorSink;
    TTrustSource FTrustSource;
};

inline constexpr uint32_t ManifestTimeoutMs = 4000;
// A manifest's whole download from one server: a manifest is kilobytes, so only a server that
// drips comes near it.
inline constexpr uint32_t ManifestDeadlineMs = 15000;
inline constexpr uint64_t ManifestCacheMs = 30000;
// The availability file is waited for without handling events: never longer than its timeout.
inline constexpr uint32_t AvailabilityTimeoutMs = 3000;
