// Draws the product logos as 256 x 256 PNG images on a transparent background.
// Usage: draw-logos OUTPUT_FOLDER
#include <QColor>
#include <QDir>
#include <QImage>
#include <QLineF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QString>
#include <QTransform>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <tuple>
#include <utility>

namespace {

// Each drawing function uses absolute pixel coordinates laid out for this 256 x 256 canvas, so
// changing the size alone enlarges or crops the empty margin and does not rescale the drawings.
constexpr int LogoSize = 256;
// Centre is written as literal numbers and is not derived from LogoSize; it is half of 256 and is
// shared by the disc, hexagon and compass logos that are centred on the canvas.
const QPointF Centre(128, 128);

using TStops = std::initializer_list<std::pair<qreal, QColor>>;

// Alpha defaults to 255, which is opaque; the drawings pass a lower alpha for the translucent
// layers: halos, shadows, mist, ripples and highlight strokes.
QColor Rgb(int r, int g, int b, int a = 255)
{
    return QColor(r, g, b, a);
}

// Copies each (position, colour) pair into the gradient, where position 0 is at from and 1 at to.
// The gradient is in logical coordinates, so it follows whatever translate, scale or rotate is
// active on the painter when the brush is used.
QLinearGradient Linear(QPointF from, QPointF to, TStops stops)
{
    QLinearGradient gradient(from, to);
    for (const auto& [at, color] : stops)
        gradient.setColorAt(at, color);
    return gradient;
}

// Both ends share x = 0, so colour changes only with y. For example, Vertical(64, 234, ...) puts
// stop 0 at y = 64 and stop 1 at y = 234; pixels outside that range take the end colours because
// the default spread pads.
QLinearGradient Vertical(qreal top, qreal bottom, TStops stops)
{
    return Linear(QPointF(0, top), QPointF(0, bottom), stops);
}

// Copies the stops into the same kind of structure as Linear, but for a circle. With the
// two-argument constructor the focal point is the centre, so the drawings move the centre itself
// off the shape's middle to get an off-centre highlight.
QRadialGradient Radial(QPointF centre, qreal radius, TStops stops)
{
    QRadialGradient gradient(centre, radius);
    for (const auto& [at, color] : stops)
        gradient.setColorAt(at, color);
    return gradient;
}

// Angles are in degrees, with 0 pointing right, and they grow clockwise on screen because y grows
// downward. For example, Polar((128,128), 98, -90) gives (128, 30), straight above the centre.
QPointF Polar(QPointF centre, qreal radius, qreal degrees)
{
    const qreal radians = qDegreesToRadians(degrees);
    return QPointF(centre.x() + radius * std::cos(radians), centre.y() + radius * std::sin(radians));
}

// Returned as a path, not a rectangle, so it can be filled, stroked, used as a clip, or combined
// with united and subtracted like every other shape here.
QPainterPath Circle(QPointF centre, qreal radius)
{
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

// closeSubpath makes a stroke also draw the edge from the last point back to the first, which
// addPolygon alone leaves open unless the two points coincide.
QPainterPath Polygon(const QPolygonF& points)
{
    QPainterPath path;
    path.addPolygon(points);
    path.closeSubpath();
    return path;
}

// Gives a plain rectangle as a path so it goes through the same FillPath call as the other shapes,
// usually inside a clip that trims it to the badge.
QPainterPath RectPath(const QRectF& rect)
{
    QPainterPath path;
    path.addRect(rect);
    return path;
}

// The same radius is used on both axes. A radius of half the side rounds a square into a circle,
// as with the 34 x 34 hole and radius 17 in DrawPellix.
QPainterPath RoundedRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Vertex i sits at startDegrees + 360 * i / sides. With 6 sides and a start of -90 the angles are
// -90, -30, 30, 90, 150 and 210, which gives a hexagon with a point at the top; a start of 0 gives
// flat top and bottom edges instead.
QPolygonF RegularPoints(QPointF centre, qreal radius, int sides, qreal startDegrees)
{
    QPolygonF points;
    for (int i = 0; i < sides; ++i)
        points << Polar(centre, radius, startDegrees + 360.0 * i / sides);
    return points;
}

// Cuts every corner with a quadratic curve so badges do not look like clip art.
QPainterPath RoundedPolygon(const QPolygonF& points, qreal radius)
{
    // Each corner is built from its two neighbours with wraparound indices, so the polygon is
    // treated as closed even if the last point does not repeat the first.
    QPainterPath path;
    const qsizetype count = points.size();
    for (qsizetype i = 0; i < count; ++i) {
        // Adding count before the modulo keeps the index non-negative. With count 4 and i = 0, the
        // previous vertex is index 3.
        const QPointF previous = points[(i + count - 1) % count];
        const QPointF corner = points[i];
        const QPointF next = points[(i + 1) % count];
        const QLineF in(corner, previous);
        const QLineF out(corner, next);
        // The cut is limited to half of each adjacent edge, so the curves of two neighbouring
        // corners meet at most at the edge's midpoint and never overlap. For example, a 20 px edge
        // with radius 30 gives a cut of 10.
        const qreal cut = std::min({radius, in.length() / 2, out.length() / 2});
        // pointAt takes a fraction of the line's length, so dividing by the length turns the cut
        // in pixels into that fraction. Both lines start at the corner, so start and end lie cut
        // pixels back along each edge.
        const QPointF start = in.pointAt(cut / in.length());
        const QPointF end = out.pointAt(cut / out.length());
        // Only the first corner opens the path. Every later corner first draws the straight part
        // of the edge, from the previous curve's end to this curve's start.
        if (i == 0)
            path.moveTo(start);
        else
            path.lineTo(start);
        // The original vertex serves only as the control point, so the curve bends toward it but
        // does not reach it.
        path.quadTo(corner, end);
    }
    // Closing the path adds the last straight edge, from the final curve's end back to the first
    // corner's start.
    path.closeSubpath();
    return path;
}

// Builds 2 * points vertices that alternate between the outer and inner radius, 180 / points
// degrees apart. With 4 points and a start of -90, the tips lie up, right, down and left, and the
// inner vertices lie on the diagonals between them.
QPainterPath Star(QPointF centre, qreal outer, qreal inner, int points, qreal startDegrees)
{
    QPolygonF corners;
    for (int i = 0; i < points * 2; ++i)
        corners << Polar(centre, i % 2 == 0 ? outer : inner, startDegrees + 180.0 * i / points);
    return Polygon(corners);
}

// Each tooth adds four vertices: it leaves the inner circle at ±0.30 of a step and reaches the
// outer circle at ±0.18. With 10 teeth the step is 36 degrees, so the flat top spans about 13
// degrees and the gap between teeth is 14.4 degrees, before the 3 px rounding.
QPainterPath Cog(QPointF centre, qreal outer, qreal inner, int teeth)
{
    QPolygonF corners;
    const qreal step = 360.0 / teeth;
    for (int i = 0; i < teeth; ++i) {
        const qreal a = step * i;
        corners << Polar(centre, inner, a - step * 0.30) << Polar(centre, outer, a - step * 0.18)
                << Polar(centre, outer, a + step * 0.18) << Polar(centre, inner, a + step * 0.30);
    }
    return RoundedPolygon(corners, 3);
}

// fillPath paints with the brush only and draws no outline.
void FillPath(QPainter& painter, const QPainterPath& path, const QBrush& brush)
{
    painter.fillPath(path, brush);
}

// Round caps and joins give rounded ends and bends to open lines such as cracks, quills and veins.
// The pen is centred on the path, so half its width falls outside the shape.
void StrokePath(QPainter& painter, const QPainterPath& path, const QColor& color, qreal width)
{
    painter.strokePath(path, QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// The fill comes first so the rim covers the fill's edge. Half the rim lies outside the path: for
// example, a hexagon of radius 120 with an 8 px rim reaches at most 124 from the centre, which
// still fits inside 128.
void Badge(QPainter& painter, const QPainterPath& path, const QBrush& fill, const QColor& rim, qreal rimWidth)
{
    FillPath(painter, path, fill);
    StrokePath(painter, path, rim, rimWidth);
}

// The clip keeps the highlight inside the shape. The white fades from the given alpha at the
// ellipse's top to fully transparent at its bottom. save and restore undo the clip, pen and brush,
// so later drawing is not clipped.
void Gloss(QPainter& painter, const QPainterPath& shape, const QRectF& ellipse, int alpha)
{
    painter.save();
    painter.setClipPath(shape);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Vertical(ellipse.top(), ellipse.bottom(), {{0, Rgb(255, 255, 255, alpha)}, {1, Rgb(255, 255, 255, 0)}}));
    painter.drawEllipse(ellipse);
    painter.restore();
}

// The parts are painted back to front. The bar (y 30 to 74) and the circle above it come before
// the head, which starts at y 64 and hides the bar's lower end.
void DrawKestrovane(QPainter& painter)
{
    const QColor gold = Rgb(238, 204, 45);
    const QColor orange = Rgb(231, 116, 24);
    const QColor darkBrown = Rgb(110, 45, 8);
    FillPath(painter, RoundedRect(QRectF(120, 30, 16, 44), 6), Linear(QPointF(120, 0), QPointF(136, 0), {{0, Rgb(255, 236, 140)}, {1, Rgb(196, 150, 20)}}));
    FillPath(painter, Circle(QPointF(128, 30), 18), Radial(QPointF(122, 24), 22, {{0, Rgb(255, 252, 215)}, {0.5, gold}, {1, Rgb(190, 140, 10)}}));
    const QBrush earBrush = Vertical(110, 180, {{0, Rgb(255, 230, 120)}, {1, Rgb(200, 150, 20)}});
    // The ears span x 12 to 42 and 214 to 244. They are drawn before the head, which runs from 30
    // to 226, so the head covers 12 px of each.
    for (const qreal x : {12.0, 214.0}) {
        const QPainterPath ear = RoundedRect(QRectF(x, 112, 30, 68), 12);
        FillPath(painter, ear, earBrush);
        StrokePath(painter, ear, darkBrown, 5);
    }
    const QPainterPath head = RoundedRect(QRectF(30, 64, 196, 170), 50);
    Badge(painter, head, Vertical(64, 234, {{0, Rgb(252, 166, 70)}, {0.45, orange}, {1, Rgb(176, 78, 8)}}), darkBrown, 6);
    Gloss(painter, head, QRectF(44, 58, 168, 70), 90);
    const QPainterPath visor = RoundedRect(QRectF(54, 102, 148, 78), 39);
    Badge(painter, visor, Vertical(102, 180, {{0, Rgb(52, 40, 38)}, {1, Rgb(18, 14, 16)}}), gold, 6);
    // The eye glows are clipped to the visor, so their radius-34 halos do not spill past its
    // rounded ends.
    painter.save();
    painter.setClipPath(visor);
    for (const qreal x : {97.0, 159.0}) {
        // Each eye is a translucent halo and then an opaque disc of radius 19. The disc's gradient
        // is centred at (x - 5, 135), up and to the left of the disc's centre, which puts its
        // brightest spot off-centre.
        FillPath(painter, Circle(QPointF(x, 141), 34), Radial(QPointF(x, 141), 34, {{0, Rgb(238, 204, 45, 150)}, {1, Rgb(238, 204, 45, 0)}}));
        FillPath(painter, Circle(QPointF(x, 141), 19), Radial(QPointF(x - 5, 135), 22, {{0, Rgb(255, 255, 235)}, {0.45, Rgb(255, 232, 110)}, {1, gold}}));
    }
    painter.restore();
    const QPainterPath mouth = RoundedRect(QRectF(94, 196, 68, 16), 8);
    Badge(painter, mouth, Rgb(70, 28, 6), gold, 4);
}

void DrawPellix(QPainter& painter)
{
    // Point-up hexagon of radius 120 with 24 px corner rounding, inside which the letter shape is
    // drawn.
    const QPainterPath hexagon = RoundedPolygon(RegularPoints(Centre, 120, 6, -90), 24);
    Badge(painter, hexagon, Linear(QPointF(60, 20), QPointF(196, 236), {{0, Rgb(176, 104, 250)}, {1, Rgb(70, 28, 158)}}), Rgb(222, 198, 255), 8);
    Gloss(painter, hexagon, QRectF(30, 4, 196, 120), 60);
    const QPainterPath stem = RoundedRect(QRectF(78, 60, 36, 138), 10);
    const QPainterPath bowl = RoundedRect(QRectF(78, 60, 104, 102), 50);
    const QPainterPath hole = RoundedRect(QRectF(114, 94, 34, 34), 17);
    // The letter is the stem united with the rounded bowl, minus the round hole, so the hexagon's
    // gradient shows through the hole.
    const QPainterPath letter = stem.united(bowl).subtracted(hole);
    // The shadow is the same path moved by (4, 6) and filled in a translucent dark colour before
    // the letter itself; the dot below gets a (3, 5) offset in the same way.
    FillPath(painter, letter.translated(4, 6), Rgb(40, 8, 96, 170));
    FillPath(painter, letter, Vertical(60, 198, {{0, Rgb(255, 255, 255)}, {1, Rgb(226, 214, 255)}}));
    const QPainterPath dot = Circle(QPointF(168, 184), 17);
    FillPath(painter, dot.translated(3, 5), Rgb(40, 8, 96, 170));
    FillPath(painter, dot, Radial(QPointF(162, 178), 22, {{0, Rgb(200, 255, 255)}, {1, Rgb(40, 210, 225)}}));
}

void DrawVyrd(QPainter& painter)
{
    const QColor brass = Rgb(228, 188, 88);
    const QPainterPath disc = Circle(Centre, 114);
    // The 10 px rim on a disc of radius 114 reaches 119 outward and 109 inward.
    Badge(painter, disc, Radial(QPointF(112, 104), 130, {{0, Rgb(44, 104, 160)}, {1, Rgb(14, 38, 78)}}), brass, 10);
    painter.save();
    // The grid is clipped to radius 104, inside the rim's inner edge at 109, so the ends of the
    // lines and ellipses are hidden.
    painter.setClipPath(Circle(Centre, 104));
    const QPen gridPen(Rgb(130, 180, 230, 70), 3);
    painter.setPen(gridPen);
    painter.setBrush(Qt::NoBrush);
    for (const qreal y : {70.0, 128.0, 186.0})
        painter.drawLine(QPointF(0, y), QPointF(256, y));
    // Both ellipses have a vertical radius of 110, beyond the 104 clip, so their tops and bottoms
    // are cut off; only their sides show as curved vertical lines.
    for (const qreal rx : {40.0, 84.0})
        painter.drawEllipse(Centre, rx, 110.0);
    painter.restore();
    StrokePath(painter, Circle(Centre, 98), Rgb(228, 188, 88, 170), 3);
    // The 4-point star starts at -45 degrees, so its tips lie on the diagonals, between the four
    // needles drawn next.
    FillPath(painter, Star(Centre, 66, 15, 4, -45), Linear(QPointF(70, 70), QPointF(186, 186), {{0, Rgb(250, 220, 130)}, {1, Rgb(170, 126, 40)}}));
    // Needles k = 0 to 3 point at -90, 0, 90 and 180 degrees. Each one is two triangles,
    // centre-tip-left and centre-tip-right, in a lighter and a darker colour; only k = 0, the
    // upward needle, gets the red pair.
    for (int k = 0; k < 4; ++k) {
        const qreal angle = -90.0 + 90.0 * k;
        const QPointF tip = Polar(Centre, 98, angle);
        const QPointF left = Polar(Centre, 22, angle - 45);
        const QPointF right = Polar(Centre, 22, angle + 45);
        const bool north = k == 0;
        FillPath(painter, Polygon(QPolygonF{Centre, tip, left}), north ? Rgb(240, 78, 60) : Rgb(248, 248, 250));
        FillPath(painter, Polygon(QPolygonF{Centre, tip, right}), north ? Rgb(168, 32, 30) : Rgb(170, 182, 200));
    }
    // The two hub circles come last so they cover the point where all eight triangles meet.
    FillPath(painter, Circle(Centre, 11), brass);
    FillPath(painter, Circle(Centre, 4), Rgb(14, 38, 78));
}

void DrawBrasswing(QPainter& painter)
{
    const QColor outline = Rgb(96, 60, 18);
    const QPointF hub(128, 136);
    // side = -1 mirrors the frame through scale(-1, 1), so one set of feather coordinates serves
    // both wings. Because the rotate comes after the scale, the mirrored wing tilts the opposite
    // way on screen.
    for (const qreal side : {-1.0, 1.0}) {
        painter.save();
        painter.translate(hub);
        painter.scale(side, 1);
        painter.rotate(-16);
        // The brush is created while the transform is active, so Vertical(-60, 60) is in the
        // wing's own coordinates and turns with it.
        const QBrush brass = Vertical(-60, 60, {{0, Rgb(255, 230, 150)}, {0.5, Rgb(218, 164, 66)}, {1, Rgb(150, 98, 32)}});
        const qreal lengths[] = {100, 86, 70, 52};
        // The loop runs from i = 3 down to 0, so the longest feather, i = 0 at y = -42 reaching x1
        // = 124, is painted last and overlaps the shorter ones.
        for (int i = 3; i >= 0; --i) {
            const qreal y = -42 + 28.0 * i;
            const qreal x0 = 24;
            const qreal x1 = x0 + lengths[i];
            // The bottom-right corner sits 24 px left of the top-right one, which slants each
            // feather's tip.
            const QPainterPath feather = RoundedPolygon(QPolygonF{QPointF(x0, y - 15), QPointF(x1, y - 15), QPointF(x1 - 24, y + 15), QPointF(x0, y + 15)}, 8);
            Badge(painter, feather, brass, outline, 5);
            // The highlight line stops 30 px short of the feather's root end and 26 px short of
            // its tip, so it stays inside the rounded corners.
            QPainterPath quill(QPointF(x0 + 30, y - 2));
            quill.lineTo(x1 - 26, y - 2);
            StrokePath(painter, quill, Rgb(255, 242, 196, 160), 3);
        }
        painter.restore();
    }
    // The cog and hub discs come after both wings and cover their inner ends, which start 24 px
    // from the hub.
    const QPainterPath cog = Cog(hub, 52, 40, 10);
    Badge(painter, cog, Radial(QPointF(114, 120), 64, {{0, Rgb(255, 226, 150)}, {0.6, Rgb(206, 142, 52)}, {1, Rgb(150, 92, 28)}}), outline, 5);
    Badge(painter, Circle(hub, 27), Vertical(110, 162, {{0, Rgb(176, 116, 40)}, {1, Rgb(230, 180, 90)}}), outline, 4);
    Badge(painter, Circle(hub, 12), Rgb(60, 36, 10), Rgb(255, 230, 150), 3);
}

void DrawCindermoor(QPainter& painter)
{
    const QPainterPath rock = RoundedPolygon(QPolygonF{QPointF(36, 176), QPointF(56, 100), QPointF(104, 56), QPointF(166, 60), QPointF(214, 106),
                                                       QPointF(226, 178), QPointF(190, 222), QPointF(82, 224)},
                                             16);
    Badge(painter, rock, Radial(QPointF(124, 150), 124, {{0, Rgb(140, 34, 20)}, {0.5, Rgb(62, 36, 36)}, {1, Rgb(34, 26, 30)}}), Rgb(226, 74, 36), 7);
    painter.save();
    // The cracks are clipped to the rock, so lines that start outside it, such as at (104, 50) or
    // running to (84, 230), end at its outline.
    painter.setClipPath(rock);
    QPainterPath cracks(QPointF(104, 50));
    cracks.lineTo(114, 96);
    cracks.lineTo(92, 132);
    cracks.lineTo(106, 172);
    cracks.lineTo(84, 230);
    cracks.moveTo(92, 132);
    cracks.lineTo(140, 142);
    cracks.lineTo(178, 124);
    cracks.lineTo(220, 100);
    cracks.moveTo(140, 142);
    cracks.lineTo(152, 186);
    cracks.lineTo(194, 226);
    cracks.moveTo(114, 96);
    cracks.lineTo(160, 92);
    cracks.moveTo(36, 160);
    cracks.lineTo(70, 150);
    cracks.lineTo(92, 132);
    // The same path is stroked three times, widest and translucent first, then narrower and
    // lighter. Each later stroke sits centred inside the one before it.
    StrokePath(painter, cracks, Rgb(255, 70, 20, 110), 22);
    StrokePath(painter, cracks, Rgb(255, 150, 50), 10);
    StrokePath(painter, cracks, Rgb(255, 236, 160), 4);
    painter.restore();
    const QColor spark = Rgb(255, 176, 64);
    // Four-pointed sparks with an inner radius of 4 px, placed outside the rock clip.
    FillPath(painter, Star(QPointF(62, 64), 13, 4, 4, -90), spark);
    FillPath(painter, Star(QPointF(198, 56), 17, 5, 4, -90), Rgb(255, 220, 140));
}

void DrawDunehollow(QPainter& painter)
{
    // There is no Badge here: the rim is stroked last so it covers the dune edges that reach the
    // disc boundary.
    const QPainterPath disc = Circle(Centre, 114);
    FillPath(painter, disc, Vertical(14, 170, {{0, Rgb(255, 230, 150)}, {1, Rgb(250, 150, 72)}}));
    painter.save();
    painter.setClipPath(disc);
    FillPath(painter, Circle(QPointF(158, 94), 44), Radial(QPointF(158, 94), 44, {{0.6, Rgb(255, 255, 230, 120)}, {1, Rgb(255, 255, 230, 0)}}));
    FillPath(painter, Circle(QPointF(158, 94), 30), Rgb(255, 250, 226));
    // Each dune runs along its curved top, then down the right edge and along the canvas bottom.
    // Filling treats the open path as closed back to its start. The dunes are painted back
    // (highest) to front (lowest).
    QPainterPath back(QPointF(0, 150));
    back.cubicTo(60, 106, 124, 116, 172, 146);
    back.cubicTo(204, 166, 236, 140, 256, 126);
    back.lineTo(256, 256);
    back.lineTo(0, 256);
    FillPath(painter, back, Rgb(238, 168, 84));
    QPainterPath middle(QPointF(0, 188));
    middle.cubicTo(56, 150, 130, 146, 184, 178);
    middle.cubicTo(212, 194, 238, 188, 256, 178);
    middle.lineTo(256, 256);
    middle.lineTo(0, 256);
    FillPath(painter, middle, Rgb(206, 118, 50));
    QPainterPath front(QPointF(0, 236));
    front.cubicTo(70, 200, 150, 188, 256, 214);
    front.lineTo(256, 256);
    front.lineTo(0, 256);
    FillPath(painter, front, Rgb(150, 74, 36));
    painter.restore();
    StrokePath(painter, disc, Rgb(255, 236, 196), 8);
}

void DrawEmbervale(QPainter& painter)
{
    const QPainterPath diamond = RoundedPolygon(QPolygonF{QPointF(128, 10), QPointF(246, 128), QPointF(128, 246), QPointF(10, 128)}, 30);
    FillPath(painter, diamond, Vertical(10, 170, {{0, Rgb(72, 24, 92)}, {0.6, Rgb(206, 60, 96)}, {1, Rgb(255, 144, 72)}}));
    painter.save();
    painter.setClipPath(diamond);
    // The halo and sun come before the mountains, so the mountains hide the sun's lower part.
    FillPath(painter, Circle(QPointF(128, 150), 64), Radial(QPointF(128, 150), 64, {{0.55, Rgb(255, 200, 110, 150)}, {1, Rgb(255, 200, 110, 0)}}));
    FillPath(painter, Circle(QPointF(128, 150), 38), Radial(QPointF(128, 140), 40, {{0, Rgb(255, 246, 200)}, {1, Rgb(255, 176, 64)}}));
    const QBrush mountain = Vertical(80, 256, {{0, Rgb(86, 24, 70)}, {1, Rgb(36, 8, 34)}});
    // The two mountains overlap between x 116 and 140 at the bottom, so no gap opens between them.
    const QPainterPath left = Polygon(QPolygonF{QPointF(0, 256), QPointF(0, 150), QPointF(72, 88), QPointF(132, 182), QPointF(116, 256)});
    const QPainterPath right = Polygon(QPolygonF{QPointF(256, 256), QPointF(256, 140), QPointF(184, 82), QPointF(124, 182), QPointF(140, 256)});
    FillPath(painter, left, mountain);
    FillPath(painter, right, mountain);
    // The ridge line does not follow the polygon tops: its middle vertex (128, 176) sits where the
    // two slopes cross, so the stroke traces the visible skyline.
    QPainterPath ridges(QPointF(0, 150));
    ridges.lineTo(72, 88);
    ridges.lineTo(128, 176);
    ridges.lineTo(184, 82);
    ridges.lineTo(256, 140);
    StrokePath(painter, ridges, Rgb(255, 132, 80), 5);
    QPainterPath river(QPointF(128, 180));
    river.cubicTo(120, 200, 140, 214, 124, 256);
    StrokePath(painter, river, Rgb(255, 170, 80), 9);
    painter.restore();
    StrokePath(painter, diamond, Rgb(255, 186, 128), 8);
}

void DrawFrostmere(QPainter& painter)
{
    // A start of 0 puts vertices at the far left and right, which gives flat top and bottom edges.
    const QPainterPath hexagon = RoundedPolygon(RegularPoints(Centre, 120, 6, 0), 22);
    Badge(painter, hexagon, Vertical(20, 236, {{0, Rgb(104, 192, 246)}, {1, Rgb(22, 78, 166)}}), Rgb(222, 244, 255), 8);
    Gloss(painter, hexagon, QRectF(20, 0, 216, 120), 55);
    QPainterPath flake;
    // There are six arms at -90 + 60k degrees. Each arm is a line from the centre out to radius
    // 86, plus two V-shaped branches at distances 44 and 68, with arm lengths 28 and 20.
    for (int k = 0; k < 6; ++k) {
        const qreal angle = -90.0 + 60.0 * k;
        flake.moveTo(Centre);
        flake.lineTo(Polar(Centre, 86, angle));
        // Each branch moves to one side point, draws to the base on the arm, then draws to the
        // other side point, 48 degrees off the arm on each side. The V's apex is on the arm and
        // its ends point outward.
        for (const auto& [at, length] : {std::pair<qreal, qreal>{44, 28}, {68, 20}}) {
            const QPointF base = Polar(Centre, at, angle);
            flake.moveTo(Polar(base, length, angle - 48));
            flake.lineTo(base);
            flake.lineTo(Polar(base, length, angle + 48));
        }
    }
    // The flake is stroked 24 px dark and then 13 px white, which leaves a dark border about 5.5
    // px wide on each side.
    StrokePath(painter, flake, Rgb(16, 60, 128, 200), 24);
    StrokePath(painter, flake, Rgb(255, 255, 255), 13);
    // The small hexagon and dot cover the overlapping stroke ends at the centre.
    FillPath(painter, RoundedPolygon(RegularPoints(Centre, 20, 6, -90), 4), Rgb(255, 255, 255));
    FillPath(painter, Circle(Centre, 7), Rgb(120, 200, 250));
}

void DrawGlimmerfen(QPainter& painter)
{
    const QPainterPath disc = Circle(Centre, 114);
    FillPath(painter, disc, Radial(QPointF(136, 96), 150, {{0, Rgb(34, 122, 104)}, {1, Rgb(6, 36, 42)}}));
    painter.save();
    painter.setClipPath(disc);
    FillPath(painter, RectPath(QRectF(0, 184, 256, 72)), Vertical(184, 256, {{0, Rgb(30, 110, 110)}, {1, Rgb(10, 50, 60)}}));
    // Each tuple is (x, y, w) and gives a horizontal line centred on x and w wide. For example,
    // (96, 198, 60) runs from 66 to 126.
    for (const auto& [x, y, w] : {std::tuple<qreal, qreal, qreal>{96, 198, 60}, {170, 212, 50}, {120, 228, 70}}) {
        QPainterPath ripple(QPointF(x - w / 2, y));
        ripple.lineTo(x + w / 2, y);
        StrokePath(painter, ripple, Rgb(150, 240, 210, 150), 4);
    }
    const QColor reed = Rgb(4, 22, 20);
    // Each tuple is (x, top, lean). The stalk curves from (x, 240) to (x + lean, top), and a 16 x
    // 40 rounded head is centred on that tip, starting 4 px above it.
    for (const auto& [x, top, lean] : {std::tuple<qreal, qreal, qreal>{54, 104, -8}, {74, 128, 6}, {200, 118, 8}}) {
        QPainterPath stalk(QPointF(x, 240));
        stalk.quadTo(x, top + 50, x + lean, top);
        StrokePath(painter, stalk, reed, 7);
        FillPath(painter, RoundedRect(QRectF(x + lean - 8, top - 4, 16, 40), 8), reed);
    }
    // Each blade goes up along one curve and back down another; filling closes the shape along the
    // ground.
    QPainterPath blade(QPointF(36, 240));
    blade.quadTo(30, 180, 14, 150);
    blade.quadTo(46, 186, 50, 240);
    FillPath(painter, blade, reed);
    QPainterPath blade2(QPointF(214, 240));
    blade2.quadTo(222, 190, 244, 166);
    blade2.quadTo(228, 200, 228, 240);
    FillPath(painter, blade2, reed);
    // The clip is dropped before the glimmer, so its halo and stars are painted without the disc
    // clip.
    painter.restore();
    const QPointF glimmer(136, 104);
    FillPath(painter, Circle(glimmer, 62), Radial(glimmer, 62, {{0, Rgb(220, 255, 140, 150)}, {1, Rgb(220, 255, 140, 0)}}));
    FillPath(painter, Star(glimmer, 64, 13, 4, -90), Radial(glimmer, 60, {{0, Rgb(255, 255, 235)}, {0.5, Rgb(236, 255, 160)}, {1, Rgb(180, 240, 90)}}));
    FillPath(painter, Star(QPointF(186, 64), 17, 4, 4, -90), Rgb(236, 255, 170));
    FillPath(painter, Star(QPointF(88, 66), 12, 3, 4, -90), Rgb(236, 255, 170));
    StrokePath(painter, disc, Rgb(116, 232, 180), 8);
}

void DrawHarrowgate(QPainter& painter)
{
    QPainterPath tower = RoundedRect(QRectF(34, 56, 188, 180), 6);
    // The three 36 x 40 blocks overlap the body between y 56 and 66, so the union is a single
    // outline and the single stroke later traces the blocks and body together.
    for (const qreal x : {34.0, 110.0, 186.0})
        tower = tower.united(RoundedRect(QRectF(x, 26, 36, 40), 5));
    QPainterPath door(QPointF(76, 236));
    door.lineTo(76, 134);
    // The arc's rectangle gives a centre of (128, 134) and a radius of 52. It starts at 180
    // degrees, the current point (76, 134), and a sweep of -180 passes over the top at y = 82 to
    // (180, 134).
    door.arcTo(QRectF(76, 82, 104, 104), 180, -180);
    door.lineTo(180, 236);
    door.closeSubpath();
    const QColor mortar = Rgb(74, 68, 64);
    FillPath(painter, tower, Vertical(26, 236, {{0, Rgb(214, 208, 196)}, {1, Rgb(134, 126, 118)}}));
    painter.save();
    painter.setClipPath(tower);
    QPainterPath joints;
    // There are five rows of joints, 34 px apart from y 92. The vertical joints start at 60 or 40
    // on alternate rows and repeat every 44 px, so the bricks stagger; row 0 has them at 60, 104,
    // 148 and 192.
    for (int row = 0; row < 5; ++row) {
        const qreal y = 92 + 34.0 * row;
        joints.moveTo(34, y);
        joints.lineTo(222, y);
        for (qreal x = (row % 2 == 0 ? 60 : 40); x < 222; x += 44) {
            joints.moveTo(x, y);
            joints.lineTo(x, y + 34);
        }
    }
    StrokePath(painter, joints, Rgb(96, 90, 84, 120), 3);
    painter.restore();
    // The outline is stroked after the clip is removed, so its outer half is not cut off.
    StrokePath(painter, tower, mortar, 5);
    // The door is filled after the brickwork, so it covers the joints that cross it.
    FillPath(painter, door, Vertical(82, 236, {{0, Rgb(70, 10, 16)}, {1, Rgb(140, 28, 34)}}));
    painter.save();
    // The bars reach past the door on every side, and the clip trims them to the arch and the
    // straight sides.
    painter.setClipPath(door);
    QPainterPath bars;
    for (const qreal x : {96.0, 117.0, 139.0, 160.0}) {
        bars.moveTo(x, 70);
        bars.lineTo(x, 206);
    }
    for (const qreal y : {118.0, 160.0, 198.0}) {
        bars.moveTo(70, y);
        bars.lineTo(186, y);
    }
    StrokePath(painter, bars, Rgb(240, 196, 96), 7);
    // Each bar ends in a downward spike with its tip at y = 220, and the door clip still applies
    // to the spikes.
    for (const qreal x : {96.0, 117.0, 139.0, 160.0})
        FillPath(painter, Polygon(QPolygonF{QPointF(x - 6, 204), QPointF(x + 6, 204), QPointF(x, 220)}), Rgb(240, 196, 96));
    painter.restore();
    StrokePath(painter, door, mortar, 5);
}

void DrawIronspire(QPainter& painter)
{
    const QColor edge = Rgb(40, 46, 60);
    // Each spire is split down its axis into a lit left half and a shaded right half, then the
    // whole triangle is outlined. The brushes span top to bottom, so every spire's gradient
    // stretches to its own height.
    auto spire = [&](qreal x, qreal top, qreal halfWidth, qreal bottom) {
        const QBrush lit = Vertical(top, bottom, {{0, Rgb(240, 246, 255)}, {1, Rgb(164, 176, 198)}});
        const QBrush shade = Vertical(top, bottom, {{0, Rgb(158, 170, 192)}, {1, Rgb(96, 106, 130)}});
        FillPath(painter, Polygon(QPolygonF{QPointF(x, top), QPointF(x - halfWidth, bottom), QPointF(x, bottom)}), lit);
        FillPath(painter, Polygon(QPolygonF{QPointF(x, top), QPointF(x + halfWidth, bottom), QPointF(x, bottom)}), shade);
        StrokePath(painter, Polygon(QPolygonF{QPointF(x, top), QPointF(x - halfWidth, bottom), QPointF(x + halfWidth, bottom)}), edge, 4);
    };
    // The side spires are drawn first. The middle one, taller with a half width of 46, is drawn
    // last and covers their inner edges: x 82 against 104.
    spire(74, 84, 30, 200);
    spire(182, 84, 30, 200);
    spire(128, 10, 46, 200);
    // The plinth starts at y = 196, above the spires' 200 base line, so it hides where they end.
    const QPainterPath plinth = RoundedPolygon(QPolygonF{QPointF(34, 196), QPointF(222, 196), QPointF(208, 236), QPointF(48, 236)}, 5);
    Badge(painter, plinth, Vertical(196, 236, {{0, Rgb(176, 188, 208)}, {1, Rgb(92, 102, 126)}}), edge, 4);
    QPainterPath band(QPointF(50, 214));
    band.lineTo(206, 214);
    StrokePath(painter, band, Rgb(80, 226, 255), 6);
    const QPainterPath window = RoundedRect(QRectF(120, 110, 16, 56), 8);
    // The translucent glow is filled before the window so the window sits on top of it.
    FillPath(painter, RoundedRect(QRectF(112, 100, 32, 76), 16), Radial(QPointF(128, 138), 40, {{0, Rgb(80, 226, 255, 150)}, {1, Rgb(80, 226, 255, 0)}}));
    FillPath(painter, window, Vertical(110, 166, {{0, Rgb(210, 250, 255)}, {1, Rgb(60, 200, 250)}}));
    FillPath(painter, Star(QPointF(128, 70), 10, 4, 4, -90), Rgb(120, 236, 255));
}

void DrawJadecrest(QPainter& painter)
{
    // The top edge bows upward toward the control point at y = 22. The sides drop straight to y =
    // 128, then two curves meet at the point (128, 242).
    QPainterPath shield(QPointF(38, 58));
    shield.quadTo(128, 22, 218, 58);
    shield.lineTo(218, 128);
    shield.cubicTo(218, 188, 172, 222, 128, 242);
    shield.cubicTo(84, 222, 38, 188, 38, 128);
    shield.closeSubpath();
    Badge(painter, shield, Vertical(30, 242, {{0, Rgb(38, 118, 80)}, {1, Rgb(10, 50, 34)}}), Rgb(236, 198, 92), 10);
    Gloss(painter, shield, QRectF(40, 20, 176, 100), 45);
    // The gem is a top trapezoid tl-tr-ir-il, two side triangles out to l and r at y = 118, and
    // three lower triangles meeting at bottom. Each face gets its own flat colour.
    const QPointF tl(98, 88), tr(158, 88), il(112, 118), ir(144, 118), l(70, 118), r(186, 118), bottom(128, 200);
    FillPath(painter, Polygon(QPolygonF{tl, tr, ir, il}), Rgb(176, 246, 200));
    FillPath(painter, Polygon(QPolygonF{l, tl, il}), Rgb(110, 214, 150));
    FillPath(painter, Polygon(QPolygonF{tr, r, ir}), Rgb(70, 180, 120));
    FillPath(painter, Polygon(QPolygonF{l, il, bottom}), Rgb(60, 170, 112));
    FillPath(painter, Polygon(QPolygonF{il, ir, bottom}), Rgb(90, 200, 140));
    FillPath(painter, Polygon(QPolygonF{ir, r, bottom}), Rgb(30, 124, 82));
    // The facet lines are stroked over the fills in translucent light, and the outline comes after
    // them and covers their ends.
    QPainterPath facets(il);
    facets.lineTo(bottom);
    facets.lineTo(ir);
    facets.moveTo(l);
    facets.lineTo(r);
    facets.moveTo(tl);
    facets.lineTo(il);
    facets.moveTo(tr);
    facets.lineTo(ir);
    StrokePath(painter, facets, Rgb(210, 255, 226, 160), 2);
    StrokePath(painter, Polygon(QPolygonF{tl, tr, r, bottom, l}), Rgb(236, 198, 92), 5);
    // A small four-pointed star with an inner radius of 2.5 sits on the top-left face.
    FillPath(painter, Star(QPointF(112, 100), 9, 2.5, 4, -90), Rgb(255, 255, 255));
}

void DrawKelpshore(QPainter& painter)
{
    const QPainterPath disc = Circle(Centre, 114);
    FillPath(painter, disc, Vertical(14, 242, {{0, Rgb(80, 206, 220)}, {1, Rgb(12, 70, 112)}}));
    painter.save();
    painter.setClipPath(disc);
    // The sky fills from the canvas top down to a wavy line and closes back to (0, 0). It is
    // clipped to the disc.
    QPainterPath sky(QPointF(0, 0));
    sky.lineTo(256, 0);
    sky.lineTo(256, 82);
    sky.cubicTo(210, 110, 176, 56, 128, 82);
    sky.cubicTo(80, 110, 46, 56, 0, 82);
    sky.closeSubpath();
    FillPath(painter, sky, Vertical(0, 90, {{0, Rgb(200, 244, 250)}, {1, Rgb(150, 226, 240)}}));
    // The crest retraces the sky's lower wave from left to right, with its ends 2 px lower, so the
    // white line sits on the sky's edge.
    QPainterPath crest(QPointF(0, 84));
    crest.cubicTo(46, 58, 80, 110, 128, 84);
    crest.cubicTo(176, 58, 210, 110, 256, 84);
    StrokePath(painter, crest, Rgb(255, 255, 255), 10);
    // The circle's centre is far below the canvas, so only its top cap above y = 190 shows,
    // trimmed by the disc clip.
    FillPath(painter, Circle(QPointF(128, 300), 110), Vertical(190, 256, {{0, Rgb(246, 214, 150)}, {1, Rgb(210, 168, 96)}}));
    const QColor stem = Rgb(40, 150, 70);
    const QColor leaf = Rgb(120, 214, 84);
    // Each frond is a swaying cubic stem from its base up to height, with leaves at 30%, 55% and
    // 80% of the path. A leaf is a 42 px rounded bar starting at its point; rotate(side * 40 - 90)
    // turns it to -50 degrees (up-right) or -130 degrees (up-left).
    auto frond = [&](QPointF base, qreal sway, qreal height) {
        QPainterPath path(base);
        path.cubicTo(base.x() - sway, base.y() - height * 0.35, base.x() + sway, base.y() - height * 0.65, base.x(), base.y() - height);
        StrokePath(painter, path, stem, 14);
        for (const qreal at : {0.3, 0.55, 0.8}) {
            const QPointF point = path.pointAtPercent(at);
            // The exact comparison works because at is taken from the same literal 0.55 in the
            // list; only the middle leaf turns to the other side.
            const qreal side = at == 0.55 ? -1 : 1;
            painter.save();
            painter.translate(point);
            painter.rotate(side * 40 - 90);
            FillPath(painter, RoundedRect(QRectF(0, -10, 42, 20), 10), leaf);
            painter.restore();
        }
    };
    // The two fronds sway in opposite directions, given by the sign of the sway argument, and have
    // different heights.
    frond(QPointF(104, 226), 22, 120);
    frond(QPointF(160, 226), -18, 92);
    painter.restore();
    StrokePath(painter, disc, Rgb(184, 246, 240), 8);
}

void DrawLumenreach(QPainter& painter)
{
    const QPainterPath disc = Circle(Centre, 114);
    FillPath(painter, disc, Radial(QPointF(128, 90), 150, {{0, Rgb(62, 62, 156)}, {1, Rgb(16, 16, 58)}}));
    const QPointF lamp(128, 84);
    painter.save();
    painter.setClipPath(disc);
    // The beams are triangles from the lamp to points 150 px out on each side, clipped to the
    // disc. Their gradient fades from nearly opaque at the lamp to faint at 128 ± 140.
    for (const qreal side : {-1.0, 1.0}) {
        const QPainterPath beam = Polygon(QPolygonF{lamp, QPointF(128 + side * 150, 36), QPointF(128 + side * 150, 118)});
        FillPath(painter, beam, Linear(lamp, QPointF(128 + side * 140, 80), {{0, Rgb(255, 240, 150, 230)}, {1, Rgb(255, 240, 150, 30)}}));
    }
    for (const QPointF& star : {QPointF(60, 150), QPointF(200, 160), QPointF(180, 40), QPointF(80, 38)})
        FillPath(painter, Circle(star, 3.5), Rgb(230, 230, 255));
    FillPath(painter, RectPath(QRectF(0, 214, 256, 42)), Rgb(28, 40, 100));
    // The clip is dropped here, so the halo, tower and base are drawn over the disc without being
    // trimmed.
    painter.restore();
    FillPath(painter, Circle(lamp, 42), Radial(lamp, 42, {{0, Rgb(255, 236, 130, 200)}, {1, Rgb(255, 236, 130, 0)}}));
    // The trapezoid is 36 px wide at the top (110 to 146) and 64 px at the base (96 to 160).
    const QPainterPath tower = Polygon(QPolygonF{QPointF(110, 104), QPointF(146, 104), QPointF(160, 218), QPointF(96, 218)});
    FillPath(painter, tower, Linear(QPointF(96, 0), QPointF(160, 0), {{0, Rgb(255, 255, 255)}, {1, Rgb(196, 198, 220)}}));
    painter.save();
    // The red bands are 80 px wide, wider than the tower, and the clip makes their ends follow its
    // sloping sides.
    painter.setClipPath(tower);
    for (const qreal y : {132.0, 178.0})
        FillPath(painter, RectPath(QRectF(90, y, 80, 22)), Rgb(220, 52, 64));
    painter.restore();
    FillPath(painter, RoundedRect(QRectF(112, 70, 32, 30), 4), Radial(lamp, 22, {{0, Rgb(255, 255, 230)}, {1, Rgb(255, 210, 80)}}));
    // The bar spans y 98 to 108 and covers the join between the top room and the tower top at 104.
    FillPath(painter, RoundedRect(QRectF(100, 98, 56, 10), 3), Rgb(220, 52, 64));
    FillPath(painter, Polygon(QPolygonF{QPointF(104, 72), QPointF(152, 72), QPointF(128, 46)}), Rgb(220, 52, 64));
    FillPath(painter, RoundedRect(QRectF(80, 212, 96, 16), 8), Rgb(74, 80, 140));
    StrokePath(painter, disc, Rgb(252, 226, 120), 8);
}

void DrawMistwood(QPainter& painter)
{
    const QPainterPath tile = RoundedRect(QRectF(16, 16, 224, 224), 50);
    FillPath(painter, tile, Vertical(16, 240, {{0, Rgb(206, 210, 236)}, {1, Rgb(112, 122, 160)}}));
    painter.save();
    painter.setClipPath(tile);
    // Each pine has a trunk in its colour darkened by darker(130) and three overlapping tiers.
    // Each tier is 48% of the height tall and the tier tops are 26% apart. For the middle pine (36
    // to 226) the tiers span 36-127.2, 85.4-176.6 and 134.8-226, and their widths are 0.62, 0.81
    // and 1.0 of halfWidth.
    auto pine = [&](qreal x, qreal top, qreal bottom, qreal halfWidth, const QColor& color) {
        const qreal height = bottom - top;
        FillPath(painter, RectPath(QRectF(x - 6, bottom - 14, 12, 40)), color.darker(130));
        for (int tier = 0; tier < 3; ++tier) {
            const qreal tierTop = top + height * 0.26 * tier;
            const qreal tierBottom = tierTop + height * 0.48;
            const qreal width = halfWidth * (0.62 + 0.19 * tier);
            FillPath(painter, RoundedPolygon(QPolygonF{QPointF(x, tierTop), QPointF(x + width, tierBottom), QPointF(x - width, tierBottom)}, 6), color);
        }
    };
    // The two side pines come first, and the darker, taller middle pine overlaps them.
    pine(70, 86, 214, 46, Rgb(84, 120, 116));
    pine(188, 76, 214, 48, Rgb(84, 120, 116));
    pine(128, 36, 226, 60, Rgb(30, 72, 62));
    const QColor mist = Rgb(246, 248, 255, 190);
    // The mist bands are translucent and painted over the pines. Some start left of 0 or end past
    // 256, and the tile clip trims them.
    FillPath(painter, RoundedRect(QRectF(-20, 150, 150, 22), 11), mist);
    FillPath(painter, RoundedRect(QRectF(100, 182, 190, 22), 11), mist);
    FillPath(painter, RoundedRect(QRectF(-10, 214, 200, 40), 14), mist);
    painter.restore();
    StrokePath(painter, tile, Rgb(236, 240, 255), 7);
}

void DrawNightbloom(QPainter& painter)
{
    // The crescent is a circle minus a second circle shifted up and to the right.
    const QPainterPath moon = Circle(QPointF(178, 76), 58).subtracted(Circle(QPointF(206, 58), 50));
    FillPath(painter, moon, Linear(QPointF(130, 40), QPointF(200, 130), {{0, Rgb(246, 238, 255)}, {1, Rgb(186, 164, 240)}}));
    FillPath(painter, Star(QPointF(40, 50), 14, 4, 4, -90), Rgb(236, 228, 255));
    FillPath(painter, Star(QPointF(222, 160), 10, 3, 4, -90), Rgb(236, 228, 255));
    const QPointF heart(118, 150);
    // Each petal is a teardrop built pointing up from the origin out of two mirrored curves. The
    // transform rotates it by offset + 360 * i / count and then moves its base to the heart.
    auto petals = [&](int count, qreal length, qreal halfWidth, qreal offset, const QBrush& brush, const QColor& edge) {
        for (int i = 0; i < count; ++i) {
            QPainterPath petal(QPointF(0, 0));
            petal.cubicTo(halfWidth * 1.2, -length * 0.3, halfWidth * 0.8, -length * 0.82, 0, -length);
            petal.cubicTo(-halfWidth * 0.8, -length * 0.82, -halfWidth * 1.2, -length * 0.3, 0, 0);
            QTransform transform;
            transform.translate(heart.x(), heart.y());
            transform.rotate(offset + 360.0 * i / count);
            const QPainterPath placed = transform.map(petal);
            FillPath(painter, placed, brush);
            StrokePath(painter, placed, edge, 3);
        }
    };
    // The inner ring is turned 30 degrees, half of the 60-degree spacing, so its petals sit
    // between the outer ones. It is painted second, on top.
    petals(6, 94, 36, 0, Radial(heart, 94, {{0, Rgb(255, 150, 220)}, {0.55, Rgb(214, 62, 176)}, {1, Rgb(122, 26, 136)}}), Rgb(255, 196, 244));
    petals(6, 58, 24, 30, Radial(heart, 58, {{0, Rgb(255, 224, 246)}, {1, Rgb(246, 120, 206)}}), Rgb(150, 30, 140));
    // The centre disc covers the twelve petal bases where they meet.
    FillPath(painter, Circle(heart, 17), Radial(QPointF(113, 145), 20, {{0, Rgb(255, 248, 190)}, {1, Rgb(250, 190, 60)}}));
}

void DrawOakhaven(QPainter& painter)
{
    // The leaf is built around the origin as an ellipse united with mirrored lobe circles and a
    // tip circle, so it has a single outline for the Badge stroke.
    QPainterPath leaf;
    leaf.addEllipse(QPointF(0, 0), 30, 96);
    for (const auto& [y, dx, r] : {std::tuple<qreal, qreal, qreal>{-70, 30, 24}, {-22, 40, 30}, {28, 38, 28}, {70, 26, 20}}) {
        leaf = leaf.united(Circle(QPointF(dx, y), r));
        leaf = leaf.united(Circle(QPointF(-dx, y), r));
    }
    leaf = leaf.united(Circle(QPointF(0, -88), 20));
    // The same transform places both the leaf and its veins, so the vein lines stay aligned with
    // the leaf after the rotation and scaling.
    QTransform leafTransform;
    leafTransform.translate(154, 108);
    leafTransform.rotate(38);
    leafTransform.scale(0.86, 0.86);
    const QPainterPath placedLeaf = leafTransform.map(leaf);
    Badge(painter, placedLeaf, Linear(QPointF(200, 20), QPointF(90, 200), {{0, Rgb(150, 210, 84)}, {1, Rgb(56, 124, 44)}}), Rgb(30, 80, 30), 5);
    // The main vein runs from y 110 to -80 in leaf coordinates. The side veins branch from (0, y +
    // 22) out to (±28, y).
    QPainterPath vein(QPointF(0, 110));
    vein.lineTo(0, -80);
    for (const qreal y : {-60.0, -14.0, 34.0}) {
        vein.moveTo(0, y + 22);
        vein.lineTo(28, y);
        vein.moveTo(0, y + 22);
        vein.lineTo(-28, y);
    }
    StrokePath(painter, leafTransform.map(vein), Rgb(40, 96, 36), 5);
    // This save is paired with the final restore. The nut, stem and cap are drawn in a frame moved
    // to (92, 160) and turned -20 degrees.
    painter.save();
    painter.translate(92, 160);
    painter.rotate(-20);
    // The stem is drawn first; it spans y -78 to -48 and the cap, which reaches up to -58, hides
    // its lower end.
    FillPath(painter, RoundedRect(QRectF(-7, -78, 14, 30), 6), Rgb(110, 66, 30));
    QPainterPath nut(QPointF(-44, -4));
    nut.cubicTo(-46, 46, -16, 74, 0, 82);
    nut.cubicTo(16, 74, 46, 46, 44, -4);
    nut.closeSubpath();
    Badge(painter, nut, Radial(QPointF(-14, 18), 70, {{0, Rgb(236, 176, 92)}, {1, Rgb(150, 88, 34)}}), Rgb(88, 50, 20), 5);
    FillPath(painter, RoundedRect(QRectF(-28, 8, 12, 40), 6), Rgb(255, 236, 200, 110));
    QPainterPath cap(QPointF(-56, 2));
    cap.cubicTo(-56, -40, -28, -58, 0, -58);
    cap.cubicTo(28, -58, 56, -40, 56, 2);
    cap.quadTo(0, 16, -56, 2);
    cap.closeSubpath();
    FillPath(painter, cap, Vertical(-58, 10, {{0, Rgb(160, 106, 56)}, {1, Rgb(96, 58, 26)}}));
    painter.save();
    painter.setClipPath(cap);
    QPainterPath hatch;
    // The lines go diagonally both ways from x -100 to 100 every 16 px, far wider than the cap,
    // and the clip trims them to its shape.
    for (qreal x = -100; x <= 100; x += 16) {
        hatch.moveTo(x, -60);
        hatch.lineTo(x + 60, 10);
        hatch.moveTo(x, -60);
        hatch.lineTo(x - 60, 10);
    }
    StrokePath(painter, hatch, Rgb(200, 150, 90, 130), 3);
    painter.restore();
    StrokePath(painter, cap, Rgb(70, 40, 16), 5);
    painter.restore();
}

void DrawPyrelight(QPainter& painter)
{
    // This translate is not undone inside the function and moves everything after it up 6 px. main
    // gives each logo a new painter, so it does not carry over to the next drawing.
    painter.translate(0, -6);
    // The outer flame runs from the tip down the right side, across the bottom, and up the left
    // side to a tongue at (92, 66). It dips into a notch at (116, 114), then returns to the tip.
    QPainterPath outer(QPointF(128, 14));
    outer.cubicTo(148, 60, 206, 92, 204, 150);
    outer.cubicTo(202, 194, 170, 214, 128, 214);
    outer.cubicTo(86, 214, 54, 194, 54, 152);
    outer.cubicTo(54, 116, 78, 96, 92, 66);
    outer.cubicTo(100, 96, 108, 108, 116, 114);
    outer.cubicTo(112, 80, 116, 44, 128, 14);
    outer.closeSubpath();
    FillPath(painter, outer, Radial(QPointF(128, 186), 180, {{0, Rgb(255, 210, 70)}, {0.5, Rgb(255, 120, 30)}, {1, Rgb(220, 40, 24)}}));
    StrokePath(painter, outer, Rgb(150, 24, 14), 4);
    QPainterPath inner(QPointF(130, 84));
    inner.cubicTo(144, 118, 172, 138, 170, 170);
    inner.cubicTo(168, 198, 150, 210, 128, 210);
    inner.cubicTo(106, 210, 88, 198, 88, 172);
    inner.cubicTo(88, 144, 120, 126, 130, 84);
    inner.closeSubpath();
    FillPath(painter, inner, Vertical(84, 210, {{0, Rgb(255, 236, 120)}, {1, Rgb(255, 252, 226)}}));
    const QColor edge = Rgb(70, 34, 14);
    // The two logs cross, each turned ±16 degrees about (128, 212), and they cover the flame's
    // base. The end ring goes at +79 for the positive angle and at -79 for the negative one.
    for (const qreal angle : {16.0, -16.0}) {
        painter.save();
        painter.translate(128, 212);
        painter.rotate(angle);
        const QPainterPath log = RoundedRect(QRectF(-94, -15, 188, 30), 15);
        Badge(painter, log, Vertical(-15, 15, {{0, Rgb(176, 110, 60)}, {1, Rgb(104, 58, 28)}}), edge, 4);
        const QPointF end(angle > 0 ? 79 : -79, 0);
        Badge(painter, Circle(end, 13), Rgb(232, 184, 120), edge, 3);
        StrokePath(painter, Circle(end, 6), Rgb(176, 120, 64), 2);
        painter.restore();
    }
}

void DrawQuarrystone(QPainter& painter)
{
    const QColor edge = Rgb(84, 62, 42);
    // The block is three faces of a box: a top rhombus over x 38 to 198, and left and right faces
    // 64 px deep, from 140 to 204 at the sides.
    const QPointF top(118, 100), right(198, 140), front(118, 180), left(38, 140);
    const QPointF rightLow(198, 204), frontLow(118, 244), leftLow(38, 204);
    const QPainterPath topFace = Polygon(QPolygonF{top, right, front, left});
    const QPainterPath leftFace = Polygon(QPolygonF{left, front, frontLow, leftLow});
    const QPainterPath rightFace = Polygon(QPolygonF{front, right, rightLow, frontLow});
    FillPath(painter, topFace, Rgb(238, 218, 178));
    FillPath(painter, leftFace, Rgb(204, 166, 114));
    FillPath(painter, rightFace, Rgb(152, 114, 78));
    // The chisel marks are stroked before the outlines, so the edges are drawn over their ends.
    QPainterPath chisel(QPointF(38, 172));
    chisel.lineTo(118, 212);
    chisel.lineTo(198, 172);
    chisel.moveTo(78, 160);
    chisel.lineTo(78, 192);
    chisel.moveTo(158, 192);
    chisel.lineTo(158, 224);
    StrokePath(painter, chisel, Rgb(110, 80, 52, 200), 4);
    // Uniting the faces removes their shared edges, so the 5 px stroke traces only the outer
    // silhouette. The ridge path then adds the inner edges at 4 px.
    QPainterPath outline = topFace.united(leftFace).united(rightFace);
    StrokePath(painter, outline, edge, 5);
    QPainterPath ridge(left);
    ridge.lineTo(front);
    ridge.lineTo(right);
    ridge.moveTo(front);
    ridge.lineTo(frontLow);
    StrokePath(painter, ridge, edge, 4);
    // The tool is drawn in a frame moved to (172, 56) and turned -32 degrees. Its handle runs from
    // y -6 to 130.
    painter.save();
    painter.translate(172, 56);
    painter.rotate(-32);
    // The handle is filled before the head, so the head covers its top end.
    FillPath(painter, RoundedRect(QRectF(-8, -6, 16, 136), 7), Linear(QPointF(-8, 0), QPointF(8, 0), {{0, Rgb(206, 146, 80)}, {1, Rgb(132, 80, 36)}}));
    StrokePath(painter, RoundedRect(QRectF(-8, -6, 16, 136), 7), edge, 3);
    QPainterPath head(QPointF(-70, 28));
    head.quadTo(-36, -22, 0, -22);
    head.quadTo(36, -22, 70, 28);
    head.quadTo(36, -2, 0, 2);
    head.quadTo(-36, -2, -70, 28);
    head.closeSubpath();
    Badge(painter, head, Vertical(-22, 30, {{0, Rgb(236, 242, 250)}, {1, Rgb(128, 140, 160)}}), Rgb(50, 56, 70), 4);
    painter.restore();
}

// name is the output file's base name, which gets ".png" added. draw paints one logo onto the
// painter it is given.
struct TLogo {
    const char* name;
    void (*draw)(QPainter&);
};

// Each entry produces one PNG, in the order listed here. Two entries with the same name would
// write the same file, and the later one would replace the earlier.
const TLogo Logos[] = {
    {"KESTROVANE_LOGO", DrawKestrovane},   {"PELLIX_LOGO", DrawPellix},           {"VYRD_LOGO", DrawVyrd},
    {"BRASSWING_LOGO", DrawBrasswing},     {"CINDERMOOR_LOGO", DrawCindermoor},   {"DUNEHOLLOW_LOGO", DrawDunehollow},
    {"EMBERVALE_LOGO", DrawEmbervale},     {"FROSTMERE_LOGO", DrawFrostmere},     {"GLIMMERFEN_LOGO", DrawGlimmerfen},
    {"HARROWGATE_LOGO", DrawHarrowgate},   {"IRONSPIRE_LOGO", DrawIronspire},     {"JADECREST_LOGO", DrawJadecrest},
    {"KELPSHORE_LOGO", DrawKelpshore},     {"LUMENREACH_LOGO", DrawLumenreach},   {"MISTWOOD_LOGO", DrawMistwood},
    {"NIGHTBLOOM_LOGO", DrawNightbloom},   {"OAKHAVEN_LOGO", DrawOakhaven},       {"PYRELIGHT_LOGO", DrawPyrelight},
    {"QUARRYSTONE_LOGO", DrawQuarrystone},
};

}  // namespace

int main(int argc, char** argv)
{
    // The program needs exactly one argument. It returns 2 for wrong usage, 1 for a folder or
    // write error, and 0 once every logo is saved.
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw-logos OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // mkpath(".") creates the folder and any missing parents, and it also succeeds if the folder
    // already exists.
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "draw-logos: cannot create %s\n", argv[1]);
        return 1;
    }
    for (const TLogo& logo : Logos) {
        // A QImage's pixels are not initialised on construction, so each logo gets a new image
        // filled with transparency before painting.
        QImage image(LogoSize, LogoSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // A new painter for each logo means a transform left over from one drawing, such as
        // DrawPyrelight's translate, cannot affect the next.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        logo.draw(painter);
        // The painter is ended before the image is converted and saved, so no painting is still
        // pending on it.
        painter.end();
        const QString path = folder.filePath(QString::fromLatin1(logo.name) + QStringLiteral(".png"));
        // The image is converted from premultiplied to plain ARGB32 for saving. For PNG, Qt reads
        // a low quality value such as 9 as strong compression; the image itself is stored
        // losslessly. The first failure stops the loop, and files already written stay in place.
        if (!image.convertToFormat(QImage::Format_ARGB32).save(path, "PNG", 9)) {
            std::fprintf(stderr, "draw-logos: cannot write %s\n", qPrintable(path));
            return 1;
        }
        // Each saved path goes to stdout, one per line, after that file has been written.
        std::printf("%s\n", qPrintable(path));
    }
    return 0;
}
