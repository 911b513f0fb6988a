#pragma once

class TmainForm;

// The automatic check of the bot every 30 minutes, with the reminder back-off: while the bot stays
// outdated the next reminder comes 1, 2, 3 ... hours later, at most every 24 hours.
inline constexpr int AutoCheckIntervalMs = 1800000;
inline constexpr int ReminderHourMs = 3600000;
inline constexpr int MaxReminderHours = 24;

// Timer1's tick: checks the bot and tells the user when an update waits.
void Timer1Timer(TmainForm& form);
// "Automatic check for updates" (after the item toggled itself): stores the choice and starts
// the 30-minute rhythm afresh.
void miAutoCheckClick(TmainForm& form);
// "Check for updates": checks the bot now and shows the result as a notice; the reminders stay.
void miCheckForUpdatesClick(TmainForm& form);
