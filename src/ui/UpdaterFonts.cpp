/*
 * Returns the window's single font family, bold when asked, at a size in pixels or in points. The
 * two functions differ only in which unit they set.
 */
#include "UpdaterFonts.h"

namespace {

QFont Family(bool bold)
{
    QFont font(QStringLiteral("Segoe UI"));
    if (bold)
        font.setBold(true);
    return font;
}

}  // namespace

QFont UpdaterFont(int pixelSize, bool bold)
{
    QFont font = Family(bold);
    font.setPixelSize(pixelSize);
    return font;
}

QFont UpdaterPointFont(int pointSize, bool bold)
{
    QFont font = Family(bold);
    font.setPointSize(pointSize);
    return font;
}
