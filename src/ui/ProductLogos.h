#pragma once

#include "servers/ProductIdentity.h"

#include <QImage>
#include <QString>

// Product logos: PNG resources with alpha, cropped to their visible pixels and padded to a square
// once, then kept decoded for the life of the process.
inline constexpr int LogoTableSize = 17;

// The logo table: row 0 is "Vyrd"; rows 1..16 the add-on products.
QString LogoTableResource(int row);

// Crops to the pixels whose alpha is not 0 and pads to a square with a 2.5 % margin.
void NormalizeLogo(QImage& image);

// The normalised logo of a resource name; raises when the resource does not exist.
QImage LoadLogoPng(const QString& resourceName);
// The logo of a product item, or a null image when no table row matches.
QImage ProductLogo(const QString& itemText);
// Which logo shows where; every choice of a logo is made here.
inline constexpr char MainLogoResource[] = "KESTROVANE_LOGO";
inline constexpr char PellixLogoResource[] = "PELLIX_LOGO";
// The main product's logo: title bar, tray icon, splash, dialogs, and every logo's fallback in the header.
QImage MainLogo();
// The header's logo for a product's display text: the table's logo, "PELLIX_LOGO" for a text that
// starts with "Pellix", else the main logo.
QImage HeaderLogo(const QString& displayText);
// A selector row's logo: the main logo for the bot product's entry, "PELLIX_LOGO" when the name
// before " - " is "Pellix", else the table's logo, which may be none.
QImage SelectorRowLogo(const QString& itemText, TProductTag tag);

// Loads the two logos outside the table, then every row's, into the cache.
void PreloadLogos();
// How many resources have been decoded (tests).
int DecodedLogoCount();
