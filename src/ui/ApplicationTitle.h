#pragma once

// The caption of the main window and of the program's message boxes.
inline constexpr char UpdaterCaption[] = "QelbixNet Updater";

// Names the application after the caption. Qt appends the application's display name to every
// window title that does not already end with it, so the display name is the caption itself: the
// desktop then shows each window's own caption, and the product is named once.
void ApplyApplicationTitle();
