#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QtGlobal>

class QPainter;

// Line-art icons of the updater's buttons and menus, designed on a 24 x 24 unit grid.
enum TUpdaterIcon : int {
    uiCheck,
    uiDownload,
    uiScripts,
    uiWeb,
    uiContacts,
    uiLicense,
    uiTray,
    uiCancel,
    uiDiscord,
    uiTeams,
    uiTelegram,
    uiGuide,
    uiFolder,
    uiSave,
    uiNone,
    uiBrowseFolder,
};

inline constexpr int TrayMenuIconCount = 18;

// Colour of the icon on a button; hovering brightens uiCheck and uiSave only. uiNone is transparent.
QColor UpdaterIconColor(TUpdaterIcon icon, bool hovered);
inline const QColor DisabledIconColor{113, 122, 118};

// Pen width in grid units.
qreal UpdaterIconPenWidth(TUpdaterIcon icon);

// Draws the icon into the square at topLeft with side `size` pixels, scaled size/24, rotated by
// rotationDegrees about grid point (12,12); `open` flips uiFolder's chevron to point up.
void DrawUpdaterIcon(QPainter& painter, TUpdaterIcon icon, QPointF topLeft, qreal size, const QColor& color,
                     qreal rotationDegrees = 0, bool open = false);

enum TDownloadVisualState : int { dvsIdle, dvsDownloading, dvsComplete, dvsFailed };

// The download button's state figure (nothing for dvsIdle); elapsedMs drives the sliding arrow.
void DrawDownloadStateFigure(QPainter& painter, TDownloadVisualState state, QPointF topLeft, qreal size,
                             qint64 elapsedMs);

// Tray menu image 0..17 (premultiplied ARGB32, transparent background); a null image outside that range.
QImage TrayMenuIconImage(int index, int pixelSize = 20);

// The icon for plain rendering: drawn aliased at four times the size and box-filtered down, so it
// needs no anti-aliasing support from the painter (premultiplied ARGB32, size x size).
QImage FallbackGlyph(TUpdaterIcon icon, int size = 20);
