#pragma once

class QMenu;

// Gives a popup menu (and its sub-menus) the dark look: RGB(36,36,36), 28-pixel items with
// "Segoe UI" 13 px captions from 44 pixels in, 9-pixel separators, green check marks and a filled
// chevron for sub-menus.
void ApplyDarkMenu(QMenu* menu);
