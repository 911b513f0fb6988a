#pragma once

#include <QFont>

// The window's one font family, "Segoe UI", at a size in pixels or in points.
QFont UpdaterFont(int pixelSize, bool bold = false);
QFont UpdaterPointFont(int pointSize, bool bold = false);
