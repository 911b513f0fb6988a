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

// The images of the tray menu: image i is the colour version of icon kind i where one exists, else
// its line icon in gold; then the server image and the main logo.
enum TTrayImage : int {
    tiNone = -1,  // no image: the item shows its check mark instead
    tiCheck = uiCheck,
    tiScripts = uiScripts,
    tiWeb = uiWeb,
    tiContacts = uiContacts,
    tiLicense = uiLicense,
    tiTray = uiTray,
    tiCancel = uiCancel,
    tiDiscord = uiDiscord,
    tiTeams = uiTeams,
    tiTelegram = uiTelegram,
    tiGuide = uiGuide,
    tiServer = 17,
    tiLogo = 18,  // the main logo, drawn by the tray menu itself
};

// Images 0 to tiServer are drawn by TrayMenuIconImage.
inline constexpr int TrayMenuIconCount = tiServer + 1;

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

// Tray menu image 0 to tiServer (premultiplied ARGB32, transparent background); a null image outside that range.
QImage TrayMenuIconImage(int index, int pixelSize = 20);

// The icon for plain rendering: drawn aliased at four times the size and box-filtered down, so it
// needs no anti-aliasing support from the painter (premultiplied ARGB32, size x size).
QImage FallbackGlyph(TUpdaterIcon icon, int size = 20);
