#pragma once

class TmainForm;

// What the close dialog ended with: 6 close completely, 7 hide in the tray, anything else (its
// title bar's close button) nothing; and whether "Remember my choice" was ticked.
struct TCloseChoice {
    int Result = 0;
    bool Remember = false;
};

// The window's permission to close, asked by every attempt: true lets the window close and the
// updater end. A self-update under way is cancelled instead; the start-up splash and an open close
// dialog refuse; the tray's Close exits unless something runs; otherwise the stored close action
// or the close dialog decides.
bool CloseQuery(TmainForm& form);

// "Leaving already?": close completely (disabled while a download or manifest fetch runs) or hide
// in the tray, with "Remember my choice". Modal, owned and centred by the main window.
TCloseChoice ShowCloseDialog(TmainForm& form);
