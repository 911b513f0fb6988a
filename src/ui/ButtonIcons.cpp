/*
 * Draws the updater's icons as Qt painter paths laid out on a 24-unit grid. IconShape builds each
 * icon kind's outline and its optional filled part, and PaintIcon scales that grid onto the target
 * square, rotates it about the grid centre and strokes it with round caps and joins. The public
 * functions use this in several ways: button icons and the animated download figure are drawn
 * straight onto a painter. Tray menu images come from the colour artwork in PaintColourTrayImage,
 * or from the line icon in gold where no colour version exists. FallbackGlyph renders the line
 * icon aliased at four times the size and averages it down into a transparent image.
 */
#include "ButtonIcons.h"

#include "UpdaterPalette.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>

namespace {

// Every shape coordinate below is in these units, and painting scales them by size / GridSize, so
// a 20-pixel icon uses a factor of 20/24.
constexpr qreal GridSize = 24;

// Gold and Green are references, so the icons pick up whatever colours UpdaterPalette holds at
// drawing time.
const QColor& Gold = UpdaterPalette::Accent;
const QColor& Green = UpdaterPalette::Progress;
const QColor GreenHover{104, 227, 147};
const QColor Red{233, 107, 104};
const QColor Sky{80, 191, 234};

// Outlines are stroked; the Fill part (Discord's eyes) is filled where the style allows fills.
struct TIconShape {
    // PaintIcon always draws this with the icon's pen and no brush.
    QPainterPath Stroke;
    // Drawn after Stroke. It gets a solid brush and no pen when the style is Filled; otherwise it
    // is outlined with the same pen as Stroke.
    QPainterPath Fill;
};

// Angles run counter-clockwise from the positive x axis, as in QPainterPath::arcTo, so the y
// offset is negated because screen y grows downward. For example, centre (12,12), radius 7.5 and
// 90 degrees give (12, 4.5), the top of the circle.
QPointF PointOnCircle(QPointF centre, qreal radius, qreal degrees)
{
    const qreal radians = qDegreesToRadians(degrees);
    return centre + QPointF(radius * qCos(radians), -radius * qSin(radians));
}

// Unit vector along the direction of travel at the end of an arc swept from startDegrees by sweepDegrees.
QPointF ArcEndDirection(qreal startDegrees, qreal sweepDegrees)
{
    // The derivative of (cos, -sin) gives (-sin, -cos) for counter-clockwise travel, and a
    // negative sweep flips it. For start 195 and sweep -135, the end is at 60 degrees and the
    // direction is (0.866, 0.5): right and down, as clockwise travel goes at the upper right.
    const qreal radians = qDegreesToRadians(startDegrees + sweepDegrees);
    const QPointF counterClockwise(-qSin(radians), -qCos(radians));
    return sweepDegrees < 0 ? -counterClockwise : counterClockwise;
}

// Rotation in screen coordinates: with y pointing down, positive degrees turn clockwise on screen,
// so (1,0) rotated by 90 gives (0,1).
QPointF Rotated(QPointF vector, qreal degrees)
{
    const qreal radians = qDegreesToRadians(degrees);
    return {vector.x() * qCos(radians) - vector.y() * qSin(radians),
            vector.x() * qSin(radians) + vector.y() * qCos(radians)};
}

// The square bounding the circle, which is the form that arcTo, arcMoveTo and addEllipse take.
QRectF CircleBox(QPointF centre, qreal radius)
{
    return {centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius};
}

// The refresh arrows: two clockwise arcs, each ending in a head, symmetric under a half turn.
struct TRefreshArc {
    // In arcTo degrees; the negative sweeps of RefreshArcs make both arcs run clockwise.
    qreal StartDegrees;
    qreal SweepDegrees;
};
constexpr QPointF RefreshCentre{12, 12};
constexpr qreal RefreshRadius = 7.5;
// The two starts differ by 180 degrees, so the arcs end at 60 and 240 degrees, on opposite sides
// of the circle.
constexpr TRefreshArc RefreshArcs[2] = {{195, -135}, {15, -135}};

QPainterPath RefreshArcsPath(bool withOpenHeads)
{
    QPainterPath path;
    const QRectF box = CircleBox(RefreshCentre, RefreshRadius);
    for (const TRefreshArc& arc : RefreshArcs) {
        // arcMoveTo starts a new subpath at the arc's start, so no line joins the end of the first
        // arc to the start of the second.
        path.arcMoveTo(box, arc.StartDegrees);
        path.arcTo(box, arc.StartDegrees, arc.SweepDegrees);
        // Without open heads, the colour tray image adds solid triangles from RefreshArrowHeads
        // instead.
        if (!withOpenHeads)
            continue;
        const QPointF end = PointOnCircle(RefreshCentre, RefreshRadius, arc.StartDegrees + arc.SweepDegrees);
        // Points 3.6 units back along the arc from its end; turning it by +42 and -42 degrees
        // gives the two barbs of a V whose point sits on the arc end.
        const QPointF back = -ArcEndDirection(arc.StartDegrees, arc.SweepDegrees) * 3.6;
        path.moveTo(end + Rotated(back, 42));
        path.lineTo(end);
        path.lineTo(end + Rotated(back, -42));
    }
    return path;
}

QPainterPath RefreshArrowHeads()
{
    QPainterPath heads;
    for (const TRefreshArc& arc : RefreshArcs) {
        const QPointF end = PointOnCircle(RefreshCentre, RefreshRadius, arc.StartDegrees + arc.SweepDegrees);
        // Each head is a closed triangle so it can be filled. Its tip lies 2.6 units ahead of the
        // arc end, and its base lies 0.6 units behind, spreading 3.2 units to either side.
        const QPointF ahead = ArcEndDirection(arc.StartDegrees, arc.SweepDegrees);
        const QPointF side = Rotated(ahead, 90);
        heads.moveTo(end + ahead * 2.6);
        heads.lineTo(end + side * 3.2 - ahead * 0.6);
        heads.lineTo(end - side * 3.2 - ahead * 0.6);
        heads.closeSubpath();
    }
    return heads;
}

QPainterPath PolylinePath(std::initializer_list<QPointF> points, bool closed = false)
{
    QPainterPath path;
    // addPolygon opens a new subpath at the first point, so separate PolylinePath calls stay
    // unconnected when added to one path.
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    if (closed)
        path.closeSubpath();
    return path;
}

QPainterPath PuzzlePath()
{
    // Knobs are 2.5-unit circles on the top and right edges of a 12 x 12 body.
    QPainterPath path;
    path.moveTo(4, 8);
    path.lineTo(8.2, 8);
    // arcTo first draws a line from the current point to the arc start. Sweeping -276 degrees from
    // 228 ends at 312, close to the edge again, so the knob bulges outward as most of a circle: it
    // starts near (8.3, 7.9) and ends near (11.7, 7.9).
    path.arcTo(CircleBox({10, 6}, 2.5), 228, -276);
    path.lineTo(16, 8);
    path.lineTo(16, 12.2);
    // Same 276-degree sweep turned a quarter: from about (16.1, 12.3) round the outside to (16.1,
    // 15.7) on the right edge.
    path.arcTo(CircleBox({18, 14}, 2.5), 138, -276);
    path.lineTo(16, 20);
    path.lineTo(4, 20);
    path.closeSubpath();
    return path;
}

// A closed outline, so the line icon can stroke it and the colour Discord image can fill it.
QPainterPath GamePadFacePath()
{
    QPainterPath path;
    path.moveTo(6.5, 6.5);
    path.quadTo(12, 5, 17.5, 6.5);
    path.cubicTo(20, 10, 21, 14, 20.5, 17.5);
    path.quadTo(18.5, 19, 16.5, 19.5);
    path.lineTo(15.3, 17.8);
    path.quadTo(12, 18.6, 8.7, 17.8);
    path.lineTo(7.5, 19.5);
    path.quadTo(5.5, 19, 3.5, 17.5);
    path.cubicTo(3, 14, 4, 10, 6.5, 6.5);
    path.closeSubpath();
    return path;
}

// Two closed ellipses. The line icon fills them as the Fill part, and the colour image fills them
// in the disc colour over the white face so they read as holes.
QPainterPath GamePadEyesPath()
{
    QPainterPath path;
    path.addEllipse(QPointF(9.2, 13), 1.6, 1.8);
    path.addEllipse(QPointF(14.8, 13), 1.6, 1.8);
    return path;
}

// Closed outline that the colour Telegram image fills; PlaneFoldPath is drawn over it as an open
// polyline.
QPainterPath PlaneOutlinePath()
{
    return PolylinePath({{3, 11}, {21, 4}, {16.5, 20}, {11, 15.5}}, true);
}

QPainterPath PlaneFoldPath()
{
    return PolylinePath({{21, 4}, {11, 15.5}, {10.5, 20}, {13.5, 17.3}});
}

QPainterPath BookCoverPath()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(5, 3, 14, 18), 1.5, 1.5);
    return path;
}

QPainterPath BookLinesPath()
{
    QPainterPath path;
    path.addPath(PolylinePath({{11.5, 8}, {16, 8}}));
    path.addPath(PolylinePath({{11.5, 11.5}, {16, 11.5}}));
    path.addPath(PolylinePath({{11.5, 15}, {14.5, 15}}));
    return path;
}

// Each moveTo opens a body curve as its own open subpath, so the bodies are not joined to the head
// ellipses before them.
QPainterPath TeamsPeoplePath()
{
    QPainterPath path;
    path.addEllipse(QPointF(20.6, 5.8), 1.7, 1.7);
    path.moveTo(20.4, 9.6);
    path.lineTo(22.6, 9.6);
    path.lineTo(22.6, 13);
    path.quadTo(22.6, 14.8, 21.2, 15.2);
    path.addEllipse(QPointF(16.5, 7), 2.4, 2.4);
    path.moveTo(14, 11.8);
    path.lineTo(20, 11.8);
    path.lineTo(20, 15.5);
    path.quadTo(20, 19, 17, 19);
    path.quadTo(14, 19, 14, 15.5);
    return path;
}

QPainterPath TeamsFramePath()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(2.5, 6.5, 10.5, 10.5), 1.8, 1.8);
    return path;
}

QPainterPath TeamsLetterPath()
{
    QPainterPath path;
    path.addPath(PolylinePath({{5.3, 9.7}, {10.2, 9.7}}));
    path.addPath(PolylinePath({{7.75, 9.7}, {7.75, 14.3}}));
    return path;
}

// Only uiDiscord gets a Fill part. uiNone yields an empty shape, and PaintIcon then draws nothing.
// `open` matters only to uiFolder.
TIconShape IconShape(TUpdaterIcon icon, bool open)
{
    TIconShape shape;
    QPainterPath& path = shape.Stroke;
    switch (icon) {
    case uiCheck:
        path = RefreshArcsPath(true);
        break;
    case uiDownload:
        path.addPath(PolylinePath({{12, 3}, {12, 15}}));
        path.addPath(PolylinePath({{7, 10}, {12, 15}, {17, 10}}));
        path.addPath(PolylinePath({{4, 15}, {4, 20}, {20, 20}, {20, 15}}));
        break;
    case uiScripts:
        path = PuzzlePath();
        break;
    case uiWeb:
        // Outer circle, a narrow ellipse as the meridian, and the equator line.
        path.addEllipse(QPointF(12, 12), 9, 9);
        path.addEllipse(QPointF(12, 12), 4, 9);
        path.addPath(PolylinePath({{3, 12}, {21, 12}}));
        break;
    case uiContacts:
        path.addEllipse(QPointF(12, 10), 3.8, 3.8);
        path.moveTo(5, 21);
        path.cubicTo(5.5, 17.5, 8.5, 16, 12, 16);
        path.cubicTo(15.5, 16, 18.5, 17.5, 19, 21);
        path.arcMoveTo(CircleBox({12, 10.5}, 6.8), 180);
        // The headset band: from 180 degrees, a sweep of -180 passes over 90 degrees, the top of
        // the circle.
        path.arcTo(CircleBox({12, 10.5}, 6.8), 180, -180);
        path.addRoundedRect(QRectF(3.8, 9.5, 2.8, 4.6), 1.2, 1.2);
        path.addRoundedRect(QRectF(17.4, 9.5, 2.8, 4.6), 1.2, 1.2);
        path.moveTo(18.8, 14.1);
        path.quadTo(18.8, 16, 15.2, 16.4);
        break;
    case uiLicense:
        path.addPath(PolylinePath({{12.5, 21}, {5, 21}, {5, 3}, {14, 3}, {18, 7}, {18, 12}}));
        path.addPath(PolylinePath({{14, 3}, {14, 7}, {18, 7}}));
        path.addPath(PolylinePath({{8, 8}, {11.5, 8}}));
        path.addPath(PolylinePath({{8, 11}, {14.5, 11}}));
        path.addPath(PolylinePath({{8, 14}, {12, 14}}));
        path.addEllipse(QPointF(16.5, 15.8), 2.6, 2.6);
        path.addPath(PolylinePath({{15.2, 18.1}, {14.4, 21.8}}));
        path.addPath(PolylinePath({{17.8, 18.1}, {18.6, 21.8}}));
        break;
    case uiTray:
        path.addRoundedRect(QRectF(3, 2.5, 18, 11), 1.5, 1.5);
        path.addPath(PolylinePath({{3, 5.5}, {21, 5.5}}));
        path.addPath(PolylinePath({{12, 8}, {12, 18.5}}));
        path.addPath(PolylinePath({{9, 15.5}, {12, 18.5}, {15, 15.5}}));
        path.addPath(PolylinePath({{6, 17.5}, {6, 21}, {18, 21}, {18, 17.5}}));
        break;
    case uiCancel:
        path.addPath(PolylinePath({{5, 5}, {19, 19}}));
        path.addPath(PolylinePath({{19, 5}, {5, 19}}));
        break;
    case uiDiscord:
        path = GamePadFacePath();
        shape.Fill = GamePadEyesPath();
        break;
    case uiTeams:
        path = TeamsPeoplePath();
        path.addPath(TeamsFramePath());
        path.addPath(TeamsLetterPath());
        break;
    case uiTelegram:
        path = PlaneOutlinePath();
        path.addPath(PlaneFoldPath());
        break;
    case uiGuide:
        path = BookCoverPath();
        path.addPath(PolylinePath({{8.5, 3}, {8.5, 21}}));
        path.addPath(BookLinesPath());
        break;
    case uiFolder:
        // Open puts the chevron's apex at the top (y 10); closed puts it at the bottom (y 15).
        path = open ? PolylinePath({{7, 15}, {12, 10}, {17, 15}}) : PolylinePath({{7, 10}, {12, 15}, {17, 10}});
        break;
    case uiSave:
        path = PolylinePath({{4, 4}, {17, 4}, {20, 7}, {20, 20}, {4, 20}}, true);
        path.addPath(PolylinePath({{8, 4}, {8, 9}, {15, 9}, {15, 4}}));
        path.addPath(PolylinePath({{7, 20}, {7, 13}, {17, 13}, {17, 20}}));
        break;
    case uiBrowseFolder:
        path = PolylinePath({{3, 6}, {9.5, 6}, {11.5, 8.5}, {21, 8.5}, {21, 19}, {3, 19}}, true);
        path.addPath(PolylinePath({{3, 11.5}, {21, 11.5}}));
        break;
    case uiNone:
        break;
    }
    return shape;
}

struct TLineStyle {
    // In grid units, so the width on screen scales with the icon size.
    qreal PenWidth;
    // Decides whether the Fill part is filled or only outlined.
    bool Filled;
    bool Antialiased;
};

void PaintIcon(QPainter& painter, TUpdaterIcon icon, QPointF topLeft, qreal size, const QColor& color,
               qreal rotationDegrees, bool open, TLineStyle style)
{
    // Checking for an empty shape first means uiNone, or any value the switch does not match,
    // leaves the painter untouched.
    const TIconShape shape = IconShape(icon, open);
    if (shape.Stroke.isEmpty() && shape.Fill.isEmpty())
        return;
    // save and restore keep the transform, pen, brush and render hint from leaking into the
    // caller's painting.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, style.Antialiased);
    // Transforms apply to later drawing in reverse order of these calls. Each grid point is first
    // moved so (12,12) is the origin, then rotated, moved back, scaled to pixels and placed at
    // topLeft. For size 20, grid (12,12) lands at topLeft + (10,10), and a rotation turns the icon
    // about that point.
    painter.translate(topLeft);
    painter.scale(size / GridSize, size / GridSize);
    painter.translate(GridSize / 2, GridSize / 2);
    painter.rotate(rotationDegrees);
    painter.translate(-GridSize / 2, -GridSize / 2);
    painter.setPen(QPen(color, style.PenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape.Stroke);
    if (!shape.Fill.isEmpty()) {
        // When not filled, the stroke pen and empty brush stay set, so the Fill part is outlined
        // like the rest.
        if (style.Filled) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
        }
        painter.drawPath(shape.Fill);
    }
    painter.restore();
}

QImage TransparentImage(int pixelSize)
{
    // A QImage starts with undefined pixel data, so the fill is needed before anything is drawn.
    QImage image(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void FillAndOutline(QPainter& painter, const QPainterPath& path, const QColor& fill, const QColor& outline,
                    qreal outlineWidth)
{
    // Each helper sets both pen and brush because all of them share one painter and must not
    // inherit each other's settings.
    painter.setPen(QPen(outline, outlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(fill);
    painter.drawPath(path);
}

void StrokeLines(QPainter& painter, const QPainterPath& path, const QColor& color, qreal width)
{
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

void FillOnly(QPainter& painter, const QPainterPath& path, const QColor& color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(path);
}

QPainterPath Disc(QPointF centre, qreal radius)
{
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

QPainterPath RoundedBox(const QRectF& box, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    return path;
}

// Colour versions of the tray menu images, in grid units; false where the menu uses the line icon.
bool PaintColourTrayImage(QPainter& painter, int index)
{
    const QColor light{217, 234, 245};
    switch (index) {
    case tiCheck: {
        const QColor green{84, 215, 133};
        // The arcs are stroked without their V heads; the solid triangles below replace them. A
        // thin outline in the same green rounds the triangle corners.
        StrokeLines(painter, RefreshArcsPath(false), green, 2.6);
        FillAndOutline(painter, RefreshArrowHeads(), green, green, 0.8);
        return true;
    }
    case tiScripts:
        FillAndOutline(painter, PuzzlePath(), QColor(240, 155, 48), QColor(186, 106, 24), 1.2);
        return true;
    case tiWeb: {
        const QPainterPath disc = Disc({12, 12}, 9.5);
        FillOnly(painter, disc, QColor(38, 143, 203));
        painter.save();
        // Clipping to the disc cuts the grid lines, which run from x 2 to 22, at the globe's rim.
        // save and restore remove the clip again.
        painter.setClipPath(disc);
        QPainterPath lines;
        lines.addEllipse(QPointF(12, 12), 4, 9.5);
        lines.addPath(PolylinePath({{2, 12}, {22, 12}}));
        lines.addPath(PolylinePath({{2, 7.3}, {22, 7.3}}));
        lines.addPath(PolylinePath({{2, 16.7}, {22, 16.7}}));
        StrokeLines(painter, lines, QColor(205, 232, 248), 1.3);
        painter.restore();
        return true;
    }
    case tiContacts: {
        QPainterPath body;
        body.moveTo(4, 22);
        body.cubicTo(4, 16.5, 7.5, 14.5, 12, 14.5);
        body.cubicTo(16.5, 14.5, 20, 16.5, 20, 22);
        body.closeSubpath();
        FillOnly(painter, body, QColor(67, 141, 198));
        FillAndOutline(painter, Disc({12, 8.3}, 4.8), QColor(255, 211, 149), QColor(214, 160, 94), 0.8);
        return true;
    }
    case tiLicense: {
        const QColor brown{122, 78, 31};
        FillAndOutline(painter, RoundedBox({3, 5, 18, 14}, 2), QColor(244, 186, 53), brown, 1);
        QPainterPath lines;
        lines.addPath(PolylinePath({{6.5, 9}, {13.5, 9}}));
        lines.addPath(PolylinePath({{6.5, 12.5}, {11, 12.5}}));
        StrokeLines(painter, lines, brown, 1.4);
        FillOnly(painter, Disc({16, 13.5}, 2.3), brown);
        return true;
    }
    case tiTray: {
        const QColor green{33, 153, 94};
        FillOnly(painter, RoundedBox({2.5, 3, 19, 14}, 2), QColor(66, 143, 202));
        FillOnly(painter, RoundedBox({4.5, 6.5, 15, 8.5}, 1), QColor(214, 234, 248));
        const QPainterPath arrow = PolylinePath(
            {{10.3, 8.5}, {13.7, 8.5}, {13.7, 14.5}, {17.2, 14.5}, {12, 20.8}, {6.8, 14.5}, {10.3, 14.5}}, true);
        FillAndOutline(painter, arrow, green, Qt::white, 0.9);
        return true;
    }
    case tiCancel: {
        FillOnly(painter, RoundedBox({3, 3, 18, 18}, 3.2), QColor(230, 83, 88));
        QPainterPath cross;
        cross.addPath(PolylinePath({{8, 8}, {16, 16}}));
        cross.addPath(PolylinePath({{16, 8}, {8, 16}}));
        StrokeLines(painter, cross, Qt::white, 2.6);
        return true;
    }
    case tiDiscord: {
        const QColor disc{88, 101, 242};
        FillOnly(painter, Disc({12, 12}, 10), disc);
        painter.save();
        // Shrinks the gamepad to 62 percent and maps grid point (12, 12.8) onto (12, 12.3), so the
        // face sits centred inside the disc.
        painter.translate(12, 12.3);
        painter.scale(0.62, 0.62);
        painter.translate(-12, -12.8);
        FillOnly(painter, GamePadFacePath(), Qt::white);
        FillOnly(painter, GamePadEyesPath(), disc);
        painter.restore();
        return true;
    }
    case tiTeams: {
        const QColor purple{98, 89, 191};
        QPainterPath people;
        people.addEllipse(QPointF(20.4, 6), 1.9, 1.9);
        people.addRoundedRect(QRectF(18.6, 9.4, 4.2, 6.4), 1.8, 1.8);
        people.addEllipse(QPointF(16.2, 7), 2.6, 2.6);
        people.addRoundedRect(QRectF(12.8, 11.2, 7, 8.2), 3, 3);
        FillAndOutline(painter, people, purple, Qt::white, 0.8);
        FillAndOutline(painter, RoundedBox({2, 6, 11.5, 11.5}, 2), purple, Qt::white, 1);
        QPainterPath letter;
        letter.addPath(PolylinePath({{5, 9.4}, {10.5, 9.4}}));
        letter.addPath(PolylinePath({{7.75, 9.4}, {7.75, 14.6}}));
        StrokeLines(painter, letter, Qt::white, 1.8);
        return true;
    }
    case tiTelegram: {
        FillOnly(painter, Disc({12, 12}, 10), QColor(43, 167, 223));
        painter.save();
        // As for Discord: grid point (12,12) goes to (11.6, 12.4) at 62 percent, which centres the
        // plane in the disc.
        painter.translate(11.6, 12.4);
        painter.scale(0.62, 0.62);
        painter.translate(-12, -12);
        FillOnly(painter, PlaneOutlinePath(), Qt::white);
        StrokeLines(painter, PlaneFoldPath(), QColor(180, 218, 238), 1.6);
        painter.restore();
        return true;
    }
    case tiGuide: {
        FillOnly(painter, BookCoverPath(), QColor(214, 166, 61));
        // A darker spine is laid over the left edge of the same cover shape.
        FillOnly(painter, RoundedBox({5, 3, 3.6, 18}, 1.2), QColor(158, 113, 32));
        StrokeLines(painter, BookLinesPath(), QColor(255, 243, 214), 1.5);
        return true;
    }
    // Index 17 is not an icon kind; it exists only among the tray images.
    case tiServer: {
        const QColor dots{101, 229, 141};
        FillOnly(painter, RoundedBox({3.5, 3.5, 17, 7.5}, 1.6), QColor(99, 125, 150));
        FillOnly(painter, RoundedBox({3.5, 13, 17, 7.5}, 1.6), QColor(70, 95, 119));
        QPainterPath lines;
        lines.addPath(PolylinePath({{7, 7.25}, {12.5, 7.25}}));
        lines.addPath(PolylinePath({{7, 16.75}, {12.5, 16.75}}));
        StrokeLines(painter, lines, light, 1.4);
        FillOnly(painter, Disc({16.8, 7.25}, 1.3), dots);
        FillOnly(painter, Disc({16.8, 16.75}, 1.3), dots);
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

QColor UpdaterIconColor(TUpdaterIcon icon, bool hovered)
{
    switch (icon) {
    case uiCheck:
    case uiSave:
        // Only uiCheck and uiSave change on hover; every other kind returns the same colour either
        // way.
        return hovered ? GreenHover : Green;
    case uiDownload:
    case uiLicense:
    case uiGuide:
    case uiFolder:
    case uiBrowseFolder:
        return Gold;
    case uiScripts:
        return {232, 145, 50};
    case uiWeb:
    case uiTray:
    case uiTelegram:
        return Sky;
    case uiContacts:
        return {239, 165, 65};
    case uiCancel:
        return Red;
    case uiDiscord:
        return {136, 145, 255};
    case uiTeams:
        return {162, 155, 254};
    case uiNone:
        break;
    }
    // uiNone, and any value outside the enum, give a transparent colour.
    return Qt::transparent;
}

qreal UpdaterIconPenWidth(TUpdaterIcon icon)
{
    // The more detailed icons get thinner lines so their parts stay apart at small sizes.
    switch (icon) {
    case uiContacts:
    case uiLicense:
    case uiTray:
    case uiDiscord:
    case uiTeams:
    case uiTelegram:
    case uiGuide:
        return 1.8;
    case uiScripts:
        return 1.9;
    default:
        return 2.5;
    }
}

void DrawUpdaterIcon(QPainter& painter, TUpdaterIcon icon, QPointF topLeft, qreal size, const QColor& color,
                     qreal rotationDegrees, bool open)
{
    // Buttons draw anti-aliased, with Discord's eyes filled.
    PaintIcon(painter, icon, topLeft, size, color, rotationDegrees, open, {UpdaterIconPenWidth(icon), true, true});
}

void DrawDownloadStateFigure(QPainter& painter, TDownloadVisualState state, QPointF topLeft, qreal size,
                             qint64 elapsedMs)
{
    QPainterPath path;
    QColor color;
    switch (state) {
    case dvsIdle:
        // Returns before the painter is touched, so an idle button shows no figure.
        return;
    case dvsDownloading: {
        constexpr qint64 periodMs = 800;
        // The double modulo keeps the phase in 0 to 799 even for a negative elapsedMs. For
        // example, -100 gives -100 % 800 = -100, then +800 = 700.
        const qint64 phase = ((elapsedMs % periodMs) + periodMs) % periodMs;
        // The shift runs from 0 up to just under 5 grid units. The arrow slides down that far over
        // 800 ms, then jumps back, while the tray below stays fixed.
        const qreal d = phase / qreal(periodMs) * 5;
        color = Gold;
        path.addPath(PolylinePath({{4, 18}, {4, 22}, {20, 22}, {20, 18}}));
        path.addPath(PolylinePath({{12, 2 + d}, {12, 12 + d}}));
        path.addPath(PolylinePath({{7, 8 + d}, {12, 13 + d}, {17, 8 + d}}));
        break;
    }
    case dvsComplete:
        color = Green;
        path = PolylinePath({{4, 12}, {10, 18}, {21, 5}});
        break;
    case dvsFailed:
        color = Red;
        path.addPath(PolylinePath({{5, 5}, {19, 19}}));
        path.addPath(PolylinePath({{19, 5}, {5, 19}}));
        break;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(topLeft);
    painter.scale(size / GridSize, size / GridSize);
    // The figure uses a fixed 2.3-unit pen and no rotation, unlike DrawUpdaterIcon.
    painter.setPen(QPen(color, 2.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

QImage TrayMenuIconImage(int index, int pixelSize)
{
    // Returns a null QImage for an index outside 0 to tiServer or a size that is zero or negative.
    if (index < 0 || index >= TrayMenuIconCount || pixelSize <= 0)
        return {};
    QImage image = TransparentImage(pixelSize);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // From here on the painter works in grid units. That is why the line icon is drawn at topLeft
    // (0,0) with size GridSize, which makes PaintIcon's own scale equal to 1.
    painter.scale(pixelSize / GridSize, pixelSize / GridSize);
    // Indices beyond uiBrowseFolder, such as 16, are not icon kinds, so they get no line-icon
    // fallback.
    if (!PaintColourTrayImage(painter, index) && index <= uiBrowseFolder)
        DrawUpdaterIcon(painter, TUpdaterIcon(index), {0, 0}, GridSize, Gold);
    return image;
}

QImage FallbackGlyph(TUpdaterIcon icon, int size)
{
    // Returns a null QImage when size is zero or negative.
    if (size <= 0)
        return {};
    constexpr int factor = 4;
    constexpr int subPixels = factor * factor;
    // Magenta is in no icon, so every other sub-pixel is ink.
    const QRgb key = qRgb(255, 0, 255);
    // An opaque RGB32 canvas filled with the key colour. Whatever still holds the key afterwards
    // counts as background.
    QImage large(size * factor, size * factor, QImage::Format_RGB32);
    large.fill(key);
    {
        // The painter lives in this block so painting has ended before the pixels are read below.
        // Anti-aliasing is off and fills are off, so each sub-pixel is either the key or exactly
        // the icon colour.
        QPainter painter(&large);
        PaintIcon(painter, icon, {0, 0}, size * factor, UpdaterIconColor(icon, false), 0, false, {2, false, false});
    }

    QImage glyph = TransparentImage(size);
    for (int y = 0; y < size; ++y) {
        QRgb* out = reinterpret_cast<QRgb*>(glyph.scanLine(y));
        for (int x = 0; x < size; ++x) {
            int red = 0, green = 0, blue = 0, drawn = 0;
            for (int dy = 0; dy < factor; ++dy) {
                const QRgb* in = reinterpret_cast<const QRgb*>(large.constScanLine(y * factor + dy)) + x * factor;
                for (int dx = 0; dx < factor; ++dx) {
                    // Only the RGB bits are compared; the top byte of an RGB32 pixel is not part
                    // of the colour.
                    if ((in[dx] & 0xffffff) == (key & 0xffffff))
                        continue;
                    red += qRed(in[dx]);
                    green += qGreen(in[dx]);
                    blue += qBlue(in[dx]);
                    ++drawn;
                }
            }
            // Dividing the colour sums by all 16 sub-pixels, not just the drawn ones, yields
            // premultiplied values to match the image format. For example, 8 inked sub-pixels give
            // alpha 8 * 255 / 16 = 127 and half of each colour channel, while full coverage gives
            // 255.
            out[x] = qRgba(red / subPixels, green / subPixels, blue / subPixels, drawn * 255 / subPixels);
        }
    }
    return glyph;
}
