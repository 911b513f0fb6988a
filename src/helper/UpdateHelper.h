#pragma once

#include "HelperArguments.h"
#include "HelperLimits.h"

#include <QStringList>

class TExecutableSwap;
class TProcessWatch;

// The helper's exit codes.
enum THelperExit : int {
    heUpdated = 0,        // the new build is in place and signalled that it runs
    heRolledBack = 1,     // it did not come up; the previous build is back in place and was started
    heBadUsage = 2,
    heRefused = 3,        // the installed updater was not changed (build refused, updater did not end, ...)
    heRestoreFailed = 4,  // the previous build could not be put back; the new one stays in place
};

// Told to the user, translated, after a roll-back.
inline constexpr char RolledBackMessage[] =
    "The new updater could not start. The previous version has been restored and opened.";

// Replaces the updater's executable with a downloaded build once the updater has ended, starts the
// new build and waits for its readiness event, and puts the previous build back and starts it when
// the new one does not come up. Every step goes to the diagnostics log as "update helper: ...".
class TUpdateHelper final {
public:
    TUpdateHelper(THelperArguments arguments, THelperLimits limits);
    THelperExit Run();

private:
    THelperExit Install(TExecutableSwap& swap);
    THelperExit RollBack(TExecutableSwap& swap, const TProcessWatch* build, const QString& reason);
    THelperExit GiveUp(const QString& reason);
    void StopBuild(const TProcessWatch& build);
    void RemoveDownloadedFiles();
    void Step(const QString& line);

    THelperArguments FArguments;
    THelperLimits FLimits;
    int FSteps = 0;
};

// What one run of the helper program ends with: its exit code, and the English text to show the
// user in the given interface language (empty when there is nothing to show).
struct THelperRun {
    THelperExit Exit = heBadUsage;
    int Language = 0;
    QString Message;
};

THelperRun RunUpdateHelper(const QStringList& arguments);
