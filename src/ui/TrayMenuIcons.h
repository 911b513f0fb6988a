#pragma once

#include <QString>

class QMenu;

// The image of a tray menu item, chosen from the lower-cased text of its hint, its name and its
// caption; -1 for none (radio items and on/off items show their mark instead).
int TrayMenuImageIndex(const QString& hint, const QString& name, const QString& caption, bool radio, bool checkable);

// Gives every item of the tray menu (sub-menus included) its image.
void BuildMenuIcons(QMenu* menu);
