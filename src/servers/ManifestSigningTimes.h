#pragma once

#include <QString>

#include <cstdint>

class TLocalSettings;

// The no-rollback rule of signed manifests: per manifest (group host and path) the newest signing
// time accepted so far, kept in the settings file. A download worker gets the minimum as a value,
// refuses an older manifest with CheckNotRolledBack (so the next server is tried), and reports the
// time it accepted; the GUI thread then records it with Accept.
class TManifestSigningTimes final {
public:
    explicit TManifestSigningTimes(TLocalSettings& settings) : FSettings(settings) {}

    // The signing time a manifest must at least carry; 0 while none was accepted.
    int64_t MinimumTime(const QString& host, const QString& path) const;
    // Records the signing time of an accepted manifest. Raises the rollback error when it is older
    // than the time recorded, which another fetch may have raised in the meantime.
    void Accept(const QString& host, const QString& path, int64_t signedAt);

private:
    TLocalSettings& FSettings;
};

// Raises the rollback error when a manifest was signed before the newest one already accepted;
// the same time again is the same manifest fetched again and passes.
void CheckNotRolledBack(int64_t minimumTime, int64_t signedAt);
