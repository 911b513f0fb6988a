#pragma once

#include "SelfUpdateEntries.h"

#include <QString>
#include <QtGlobal>

#include <optional>

class TSelfUpdateView;
struct TWorkflowState;

// Who the running updater is, for the helper that replaces it.
struct TSelfUpdateSetup {
    QString RunningExecutable;
    qint64 ProcessId = 0;
    int Language = 0;       // the interface language index the helper speaks
    QString WorkParent;     // where the private folder goes; the user's cache folder when empty
};

// The setup of this process: its id, the current interface language and the cache folder.
TSelfUpdateSetup ThisProcessSelfUpdate(const QString& runningExecutable);

// Keeps the updater's own executable current: when "/updater.xml" lists an updater whose checksum
// differs from the running one's, the user is asked; on consent the new updater and the update
// helper are downloaded and verified into a private folder, the helper is started with the paths
// of the running and the new updater, the process id and the language, and the process ends.
class TSelfUpdate final {
public:
    TSelfUpdate(TWorkflowState& state, TSelfUpdateView& view, TSelfUpdateSetup setup);

    // The whole flow. Returns when there is nothing to do, when the user cancelled, or after a
    // failure was shown; ends in the view's EndForHelper once the helper runs.
    void CheckForSelfUpdate();
    // The entries when a different updater is published; nothing when the manifest or an entry is
    // missing or the checksums agree. Raises the parser's error for a malformed manifest.
    std::optional<TSelfUpdateEntries> DetectSelfUpdate();

private:
    void DownloadAndHandOver(const TSelfUpdateEntries& entries);

    TWorkflowState& FState;
    TSelfUpdateView& FView;
    TSelfUpdateSetup FSetup;
};
