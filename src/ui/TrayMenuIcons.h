#pragma once

#include "ButtonIcons.h"

#include <QString>

class QMenu;

// The image of a tray menu item, chosen from the lower-cased text of its hint, its name and its
// caption; none for radio items and on/off items, which show their mark instead.
TTrayImage TrayMenuImageIndex(const QString& hint, const QString& name, const QString& caption, bool radio, bool checkable);

// Gives every item of the tray menu (sub-menus included) its image.
void BuildMenuIcons(QMenu* menu);
