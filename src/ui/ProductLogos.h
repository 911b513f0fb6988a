#pragma once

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
// Loads the two logos outside the table, then every row's, into the cache.
void PreloadLogos();
// How many resources have been decoded (tests).
int DecodedLogoCount();
