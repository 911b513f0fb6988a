/*
 * Paints small flag images for the interface languages at a fixed 30 by 20 pixels, using plain
 * painter primitives. LanguageFlag picks a drawing function from a table indexed by language id,
 * so the table order is the id order, and runs it on a white-filled image; ids outside the table
 * give a null image. The drawing functions turn antialiasing on for diagonals and curves, and
 * where they fill rectangles afterwards they turn it off again so those edges stay on whole
 * pixels.
 */
#include "LanguageFlags.h"

#include <QPainter>
#include <QPolygonF>
#include <QtMath>

#include <iterator>

namespace {

constexpr int FlagWidth = 30;
constexpr int FlagHeight = 20;

void DrawUnitedKingdom(QPainter& painter)
{
    const QColor navy{1, 36, 112};
    const QColor red{200, 16, 53};
    painter.fillRect(0, 0, FlagWidth, FlagHeight, navy);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The white diagonals run corner to corner, 5 pixels wide; flat caps end them at the corners
    // instead of reaching past.
    painter.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QLineF(0, 0, FlagWidth, FlagHeight));
    painter.drawLine(QLineF(FlagWidth, 0, 0, FlagHeight));
    // The red saltire is counterchanged: each arm sits one pixel off the white one, turned anticlockwise.
    const QPointF centre(FlagWidth / 2.0, FlagHeight / 2.0);
    const struct {
        QPointF Corner;
        qreal Shift;
    } arms[] = {{{0, 0}, 1}, {{FlagWidth, 0}, -1}, {{FlagWidth, FlagHeight}, -1}, {{0, FlagHeight}, 1}};
    painter.setPen(QPen(red, 2, Qt::SolidLine, Qt::FlatCap));
    for (const auto& arm : arms)
        painter.drawLine(QLineF(arm.Corner + QPointF(0, arm.Shift), centre + QPointF(0, arm.Shift)));
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Drawn after the saltire so it covers the middle: an 8-pixel white cross, then a 4-pixel red
    // one in columns 13 to 16 and rows 8 to 11.
    painter.fillRect(11, 0, 8, FlagHeight, Qt::white);
    painter.fillRect(0, 6, FlagWidth, 8, Qt::white);
    painter.fillRect(13, 0, 4, FlagHeight, red);
    painter.fillRect(0, 8, FlagWidth, 4, red);
}

void DrawBrazil(QPainter& painter)
{
    painter.fillRect(0, 0, FlagWidth, FlagHeight, QColor(0, 155, 53));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 223, 0));
    // The diamond's points sit 2 pixels in from each edge of the image.
    painter.drawPolygon(QPolygonF(QList<QPointF>{{15, 2}, {28, 10}, {15, 18}, {2, 10}}));
    painter.setBrush(QColor(0, 39, 156));
    painter.drawEllipse(QRectF(9, 4, 13, 13));
    painter.setPen(QPen(Qt::white, 1.2, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QLineF(10, 8, 21, 11));
}

void DrawSpain(QPainter& painter)
{
    painter.fillRect(0, 0, FlagWidth, FlagHeight, QColor(170, 27, 32));
    painter.fillRect(0, 5, FlagWidth, 10, QColor(241, 196, 0));
    painter.fillRect(8, 8, 3, 5, QColor(170, 27, 32));
    painter.fillRect(7, 7, 5, 2, QColor(184, 105, 105));
}

// Builds a five-pointed star from ten vertices 36 degrees apart, starting straight up, with outer
// points at the radius and inner ones at 0.4 of it; point 0 lies at centre + (0, -radius).
QPolygonF Star(QPointF centre, qreal radius)
{
    QPolygonF star;
    for (int point = 0; point < 10; ++point) {
        const qreal reach = point % 2 == 0 ? radius : 0.4 * radius;
        const qreal radians = qDegreesToRadians(-90.0 + 36.0 * point);
        star << centre + QPointF(reach * qCos(radians), reach * qSin(radians));
    }
    return star;
}

void DrawChina(QPainter& painter)
{
    painter.fillRect(0, 0, FlagWidth, FlagHeight, QColor(222, 41, 48));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 222, 0));
    painter.drawPolygon(Star({6, 6}, 4));
    // The four small stars, radius 1, lie in an arc to the right of the large one at (6, 6).
    for (const QPointF centre : {QPointF(12, 2), QPointF(15, 5), QPointF(15, 9), QPointF(12, 12)})
        painter.drawPolygon(Star(centre, 1));
}

void DrawSouthKorea(QPainter& painter)
{
    const QColor blue{0, 71, 160};
    const QColor red{205, 42, 53};
    painter.fillRect(0, 0, FlagWidth, FlagHeight, Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(blue);
    painter.drawEllipse(QRectF(9, 4, 12, 12));
    painter.setBrush(red);
    // Qt angles are sixteenths of a degree counter-clockwise from three o'clock, so 0 to 180 × 16
    // paints the upper half red over the blue disc; the two small discs then form the curved
    // divide.
    painter.drawPie(QRectF(9, 4, 12, 12), 0, 180 * 16);
    painter.drawEllipse(QRectF(9, 7, 6, 6));
    painter.setBrush(blue);
    painter.drawEllipse(QRectF(15, 7, 6, 6));
    painter.setRenderHint(QPainter::Antialiasing, false);

    // Upper hoist heaven (all whole), upper fly water, lower hoist fire, lower fly earth (all broken).
    const struct {
        int Left;
        int Top;
        bool Broken[3];
    } trigrams[] = {
        {2, 2, {false, false, false}},
        {23, 2, {true, false, true}},
        {2, 14, {false, true, false}},
        {23, 14, {true, true, true}},
    };
    // Each trigram is three 5-pixel bars two rows apart, and a broken bar gets its middle pixel
    // painted white.
    for (const auto& trigram : trigrams) {
        for (int bar = 0; bar < 3; ++bar) {
            const int y = trigram.Top + 2 * bar;
            painter.fillRect(trigram.Left, y, 5, 1, Qt::black);
            if (trigram.Broken[bar])
                painter.fillRect(trigram.Left + 2, y, 1, 1, Qt::white);
        }
    }
}

void DrawGreece(QPainter& painter)
{
    const QColor blue{13, 94, 175};
    for (int stripe = 0; stripe < 9; ++stripe) {
        // Integer division spreads 20 pixels over nine stripes: stripe 0 covers 0 to 2, stripe 3
        // covers 6 to 8 and stripe 4 covers 8 to 11, so each stripe is 2 or 3 high and together
        // they fill exactly 20.
        const int top = FlagHeight * stripe / 9;
        const int bottom = FlagHeight * (stripe + 1) / 9;
        painter.fillRect(0, top, FlagWidth, bottom - top, stripe % 2 == 0 ? blue : QColor(Qt::white));
    }
    // The 11-pixel canton covers the top stripes, and its white cross is 3 pixels thick, starting
    // at column 4 and row 4.
    painter.fillRect(0, 0, 11, 11, blue);
    painter.fillRect(4, 0, 3, 11, Qt::white);
    painter.fillRect(0, 4, 11, 3, Qt::white);
}

}  // namespace

QImage LanguageFlag(int language)
{
    using TDrawFlag = void (*)(QPainter&);
    static constexpr TDrawFlag drawFlag[] = {DrawUnitedKingdom, DrawBrazil, DrawSpain,
                                             DrawChina, DrawSouthKorea, DrawGreece};
    // Negative or too-large ids return a null image without painting anything.
    if (language < 0 || language >= int(std::size(drawFlag)))
        return {};
    QImage image(FlagWidth, FlagHeight, QImage::Format_ARGB32_Premultiplied);
    // The white fill means any pixel a drawing function leaves untouched comes out white, not
    // undefined.
    image.fill(Qt::white);
    QPainter painter(&image);
    drawFlag[language](painter);
    return image;
}
