#pragma once

#include "shell/WorkflowView.h"

// The user's answer to the offer, as the platform's modal results number it.
enum TSelfUpdateChoice : int {
    scWaiting = 0,
    scCancel = 2,
    scDownload = 6,
};

// The front end of the self-update: a panel over the window that offers the new version, shows
// the two downloads (the tracked-download calls) and hands the process over to the helper.
class TSelfUpdateView : public TTrackedDownloadView {
public:
    // A self-update runs already (its panel is up); a second one starts nothing.
    virtual bool SelfUpdateActive() const = 0;
    // Covers the window with the offer, pauses the automatic checks and brings the window to the
    // front.
    virtual void ShowOffer() = 0;
    // Handles events until the user chose, or the application is ending (scCancel then).
    virtual TSelfUpdateChoice WaitForChoice() = 0;
    virtual void ShowDownloading() = 0;
    virtual void ShowInstalling() = 0;
    // The "Update failed" box with the message.
    virtual void ShowFailure(const QString& message) = 0;
    // Gives the window back as it was before the offer and resumes the automatic checks that ran.
    virtual void CloseOffer() = 0;
    // The helper runs: the updater ends at once with exit code 0. Returns only for a front end
    // that is not a real process of its own (tests).
    virtual void EndForHelper() = 0;
};
