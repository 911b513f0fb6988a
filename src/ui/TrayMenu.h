#pragma once

class TmainForm;

// The tray icon's menu and what it does, and showing and hiding the window from the tray.

// Adds the run-time items between "Automatic check for updates" and "Close": the web pages, the
// contact and purchase menus, "Order custom script", "Change server", "Start updater with
// Windows" and "Ask again when closing"; wires every item and the tray icon.
void BuildTrayMenu(TmainForm& form);
// On every opening: what may be chosen now, "Show" or "Hide", the autostart mark, the captions
// that carry a letter or a number, the dark look.
void RefreshTrayMenu(TmainForm& form);

// Hides the window (to the tray, or minimised where there is no tray), or brings it back.
void ToggleWindowFromTray(TmainForm& form);
// Brings the window back from the tray or the task bar; runs a self-update check that waited for
// the first opening.
void RestoreFromTray(TmainForm& form);
// The user brought the minimised window back (where there is no tray): as a restore from the tray.
void WindowRestored(TmainForm& form);
// The window came to the front: no control keeps a focus mark, unless the news box has the focus.
void RefreshFocusCues(TmainForm& form);
// Out of the way: hidden behind the tray icon, or minimised when the desktop has no notification
// area (a hidden window could not be got back there).
void HideInTray(TmainForm& form);

// "Change server": 0 automatic, 1 to 3 that server.
void ServerMenuClick(TmainForm& form, int tag);
// "Start updater with Windows": writes or removes the session's autostart entry.
void ToggleWindowsStartup(TmainForm& form);
// "Ask again when closing".
void ResetCloseAction(TmainForm& form);
// "Close": cancels a self-update, refuses while an operation runs, else closes the updater
// without asking.
void miCloseClick(TmainForm& form);
// Where the window has no tray icon, its title bar's logo opens the tray menu.
void ShowTrayMenuFromWindow(TmainForm& form);
