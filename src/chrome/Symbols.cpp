/*
 * Turns a symbol name and a tint into an icon drawn from paths. A table maps each name to a maker,
 * a function that builds the glyph from small path helpers in box coordinates, with y growing
 * downwards. symbol() runs the maker only when that name and tint are not cached yet, hands the
 * paths to paintedIcon() and records the result in two static hashes: one finds the icon again by
 * name and tint, the other finds the name by the icon's cache key. tinted() depends on the second
 * hash, so it recolours only icons that symbol() made.
 */
#include "chrome/Symbols.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <cmath>
#include <map>

#include "chrome/PaintedIcon.h"

namespace {

// Every glyph is drawn in a 16 by 16 box with round pens of this width.
constexpr qreal lineWidth = 1.4;

// Encloses no area, so it shows up only among a glyph's stroked paths; to cut it out of a filled
// shape it must go through outline() first.
QPainterPath line(QPointF a, QPointF b) {
    QPainterPath p(a);
    p.lineTo(b);
    return p;
}

// Stays open: the last point is not joined to the first. An empty list gives an empty path.
QPainterPath polyline(std::initializer_list<QPointF> points) {
    QPainterPath p;
    bool first = true;
    for (QPointF pt : points) {
        // The first point has to be a moveTo; a lineTo on an empty path would start drawing from
        // (0, 0).
        if (first) p.moveTo(pt); else p.lineTo(pt);
        first = false;
    }
    return p;
}

QPainterPath polygon(std::initializer_list<QPointF> points) {
    QPainterPath p = polyline(points);
    // Closing adds the last edge and gives the starting corner a proper join; drawing a line back
    // to the first point would leave two loose ends there.
    p.closeSubpath();
    return p;
}

QPainterPath rounded(QRectF r, qreal radius) {
    QPainterPath p;
    p.addRoundedRect(r, radius, radius);
    return p;
}

// A stroked circle reaches half a pen further than its radius: 6.3 + 0.7 = 7, the radius the
// filled circles use, so both kinds end up the same size.
QPainterPath circle(QPointF centre, qreal radius) {
    QPainterPath p;
    p.addEllipse(centre, radius, radius);
    return p;
}

// Turns lines into the area a round pen would cover, because QPainterPath::subtracted() works on
// areas and a bare line has none.
QPainterPath outline(const QPainterPath& path, qreal width = lineWidth) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path);
}

// A glyph is a set of stroked lines plus a set of filled areas.
struct Glyph {
    // Comes first because the makers fill the struct by position: Glyph{stroked, filled}. The pen
    // runs along the middle of the path and adds 0.7 on either side.
    QPainterPath stroked;
    // Painted without an outline, so the shape ends exactly at its coordinates.
    QPainterPath filled;
};

// The angle is the direction the arrow points in, with y downwards: 0 is right, 90 down, -90 up.
// Each barb ends `size` behind the tip and `size` to one side, so it stands at 45 degrees to the
// shaft. A tip at (13.5, 8) with angle 0 gets barbs ending at (9, 12.5) and (9, 3.5).
QPainterPath arrowHead(QPointF tip, qreal angleDegrees, qreal size = 4.5) {
    const qreal a = angleDegrees * M_PI / 180.0;
    const QPointF back(-std::cos(a) * size, -std::sin(a) * size);
    const QPointF side(-std::sin(a) * size, std::cos(a) * size);
    return polyline({tip + back + side, tip, tip + back - side});
}

QPainterPath arrow(QPointF from, QPointF to) {
    QPainterPath p = line(from, to);
    // atan2 takes the y-down differences as they are, which matches arrowHead(). From (8, 13.5) to
    // (8, 2.5) they are 0 and -11, giving -90 degrees and barbs that end at (12.5, 7) and (3.5,
    // 7), below the tip.
    const qreal angle = std::atan2(to.y() - from.y(), to.x() - from.x()) * 180.0 / M_PI;
    p.addPath(arrowHead(to, angle));
    return p;
}

// A sheet with its top right corner cut off by 3.5 each way. For the box at (3, 1.5), 10 by 13,
// the cut runs from (9.5, 1.5) to (13, 5). The size of the cut does not scale with the box.
QPainterPath page(QRectF r) {
    const qreal fold = 3.5;
    return polygon({r.topLeft(), QPointF(r.right() - fold, r.top()), QPointF(r.right(), r.top() + fold),
                    r.bottomRight(), r.bottomLeft()});
}

// The top of the box is the top of the tab; the body begins 2 lower. Tab and slope take a fixed
// 6.5 from the left edge, so the box must be wider than that.
QPainterPath folderOutline(QRectF r) {
    return polygon({QPointF(r.left(), r.top()), QPointF(r.left() + 5, r.top()), QPointF(r.left() + 6.5, r.top() + 2),
                    QPointF(r.right(), r.top() + 2), r.bottomRight(), r.bottomLeft()});
}

// `half` is the length of one arm, so the whole sign is twice as wide and high.
QPainterPath plusSign(QPointF c, qreal half) {
    QPainterPath p = line(c - QPointF(half, 0), c + QPointF(half, 0));
    p.addPath(line(c - QPointF(0, half), c + QPointF(0, half)));
    return p;
}

// `half` is measured along each axis, not along the diagonal: 4.5 around (8, 8) gives corners at
// 3.5 and 12.5.
QPainterPath crossSign(QPointF c, qreal half) {
    QPainterPath p = line(c - QPointF(half, half), c + QPointF(half, half));
    p.addPath(line(c + QPointF(-half, half), c + QPointF(half, -half)));
    return p;
}

// Head, body and crossbar only; the caller adds the needle.
QPainterPath pinShape() {
    QPainterPath p = rounded(QRectF(5, 1.5, 6, 2), 0.6);
    p.addPath(polygon({QPointF(6, 3.5), QPointF(10, 3.5), QPointF(11, 8), QPointF(5, 8)}));
    p.addPath(line(QPointF(3.5, 8.5), QPointF(12.5, 8.5)));
    return p;
}

QPainterPath gearTeeth(QPointF c, qreal inner, qreal outer, int count) {
    QPainterPath p;
    for (int i = 0; i < count; ++i) {
        const qreal a = i * 2 * M_PI / count;
        p.addPath(line(c + QPointF(std::cos(a), std::sin(a)) * inner, c + QPointF(std::cos(a), std::sin(a)) * outer));
    }
    return p;
}

using Maker = Glyph (*)();

// Built on the first call and constant afterwards. The makers are plain function pointers, so
// their lambdas cannot capture anything, and the tint is applied later, in symbol(). A new glyph
// needs only an entry here; symbolNames() then lists it too.
const std::map<QString, Maker>& glyphs() {
    static const std::map<QString, Maker> table = {
        {"arrow.left", [] { return Glyph{arrow({13.5, 8}, {2.5, 8}), {}}; }},
        {"arrow.right", [] { return Glyph{arrow({2.5, 8}, {13.5, 8}), {}}; }},
        {"arrow.up", [] { return Glyph{arrow({8, 13.5}, {8, 2.5}), {}}; }},
        {"arrow.clockwise", [] {
             QPainterPath p;
             // Without this move, arcTo() would first draw a line from (0, 0) to the start of the
             // arc.
             p.arcMoveTo(QRectF(2.5, 2.5, 11, 11), 60);
             // Qt measures arc angles counter-clockwise from three o'clock. The arc starts at 60
             // degrees, near (10.8, 3.2), and sweeps 300 round to three o'clock, leaving the gap
             // at the upper right. The arrow head sits at the arc's start, so the circle reads as
             // clockwise.
             p.arcTo(QRectF(2.5, 2.5, 11, 11), 60, 300);
             p.addPath(polyline({{9.2, 1.6}, {11.6, 3.7}, {9.2, 5.9}}));
             return Glyph{p, {}};
         }},
        {"arrow.down.circle", [] {
             QPainterPath p = circle({8, 8}, 6.3);
             p.addPath(arrow({8, 4.3}, {8, 11.5}));
             return Glyph{p, {}};
         }},
        {"arrow.up.arrow.down", [] {
             QPainterPath p = arrow({5, 13.5}, {5, 2.5});
             p.addPath(arrow({11, 2.5}, {11, 13.5}));
             return Glyph{p, {}};
         }},
        {"arrow.up.doc", [] {
             QPainterPath p = page(QRectF(3, 1.5, 10, 13));
             p.addPath(arrow({8, 12}, {8, 6}));
             return Glyph{p, {}};
         }},
        {"arrow.down.doc", [] {
             QPainterPath p = page(QRectF(3, 1.5, 10, 13));
             p.addPath(arrow({8, 5.5}, {8, 11.5}));
             return Glyph{p, {}};
         }},
        {"backward.end.fill", [] {
             QPainterPath f = polygon({{13, 3}, {13, 13}, {5, 8}});
             f.addRect(QRectF(3, 3, 1.8, 10));
             return Glyph{{}, f};
         }},
        {"forward.end.fill", [] {
             QPainterPath f = polygon({{3, 3}, {3, 13}, {11, 8}});
             f.addRect(QRectF(11.2, 3, 1.8, 10));
             return Glyph{{}, f};
         }},
        {"character.cursor.ibeam", [] {
             QPainterPath p = polyline({{1.5, 13}, {5, 3}, {8.5, 13}});
             p.addPath(line({3, 9.5}, {7, 9.5}));
             p.addPath(line({12.5, 2}, {12.5, 14}));
             p.addPath(line({10.8, 2}, {14.2, 2}));
             p.addPath(line({10.8, 14}, {14.2, 14}));
             return Glyph{p, {}};
         }},
        {"chevron.down", [] { return Glyph{polyline({{3.5, 6}, {8, 10.5}, {12.5, 6}}), {}}; }},
        {"chevron.left", [] { return Glyph{polyline({{10, 3.5}, {5.5, 8}, {10, 12.5}}), {}}; }},
        {"chevron.right", [] { return Glyph{polyline({{6, 3.5}, {10.5, 8}, {6, 12.5}}), {}}; }},
        {"desktopcomputer", [] {
             QPainterPath p = rounded(QRectF(1.5, 2, 13, 9), 1.2);
             p.addPath(line({8, 11}, {8, 13.5}));
             p.addPath(line({5, 14}, {11, 14}));
             return Glyph{p, {}};
         }},
        {"doc", [] { return Glyph{page(QRectF(3, 1.5, 10, 13)), {}}; }},
        {"doc.text", [] {
             QPainterPath p = page(QRectF(3, 1.5, 10, 13));
             for (qreal y : {6.5, 9.0, 11.5}) p.addPath(line({5.5, y}, {10.5, y}));
             return Glyph{p, {}};
         }},
        {"doc.text.magnifyingglass", [] {
             QPainterPath p = page(QRectF(2, 1.5, 9.5, 13));
             for (qreal y : {5.5, 8.0}) p.addPath(line({4.3, y}, {9, y}));
             p.addPath(circle({10.5, 10.5}, 2.6));
             p.addPath(line({12.4, 12.4}, {14.6, 14.6}));
             return Glyph{p, {}};
         }},
        {"doc.on.clipboard", [] {
             QPainterPath p = rounded(QRectF(2.5, 2.5, 11, 12), 1.5);
             p.addPath(rounded(QRectF(5.5, 1.2, 5, 2.6), 0.8));
             for (qreal y : {7.5, 10.5}) p.addPath(line({5.5, y}, {10.5, y}));
             return Glyph{p, {}};
         }},
        {"doc.on.doc", [] {
             QPainterPath p = page(QRectF(5.5, 4, 8.5, 10.5));
             // Strokes do not hide what lies beneath them, so the rear sheet is an open line that
             // stops short of the front page, whose left edge is at 5.5 and top at 4.
             p.addPath(polyline({{3.5, 12}, {2, 12}, {2, 1.5}, {9, 1.5}, {9, 3}}));
             return Glyph{p, {}};
         }},
        {"doc.on.doc.fill", [] {
             QPainterPath f = page(QRectF(5.5, 4, 8.5, 10.5));
             QPainterPath p = polyline({{3.5, 12}, {2, 12}, {2, 1.5}, {9, 1.5}, {9, 3}});
             return Glyph{p, f};
         }},
        {"ellipsis", [] {
             QPainterPath f = circle({3, 8}, 1.3);
             f.addPath(circle({8, 8}, 1.3));
             f.addPath(circle({13, 8}, 1.3));
             return Glyph{{}, f};
         }},
        {"externaldrive", [] {
             QPainterPath p = rounded(QRectF(1.5, 4.5, 13, 7.5), 1.8);
             p.addPath(line({1.5, 9}, {14.5, 9}));
             QPainterPath f = circle({12, 10.5}, 0.7);
             return Glyph{p, f};
         }},
        {"internaldrive", [] {
             QPainterPath p = rounded(QRectF(1.5, 4.5, 13, 7.5), 1.8);
             QPainterPath f = circle({12, 8.2}, 0.8);
             f.addPath(circle({9.5, 8.2}, 0.8));
             return Glyph{p, f};
         }},
        {"film", [] {
             QPainterPath p = rounded(QRectF(2, 1.5, 12, 13), 1.2);
             p.addPath(line({4.8, 1.5}, {4.8, 14.5}));
             p.addPath(line({11.2, 1.5}, {11.2, 14.5}));
             p.addPath(line({4.8, 8}, {11.2, 8}));
             return Glyph{p, {}};
         }},
        {"folder", [] { return Glyph{folderOutline(QRectF(1.5, 3, 13, 10.5)), {}}; }},
        {"folder.badge.plus", [] {
             QPainterPath p = folderOutline(QRectF(1, 3, 11, 9.5));
             p.addPath(plusSign({12.5, 12.2}, 2.4));
             return Glyph{p, {}};
         }},
        {"gearshape", [] {
             QPainterPath p = circle({8, 8}, 4.4);
             p.addPath(circle({8, 8}, 1.8));
             // The inner radius must stay equal to the outer ring's radius, or the teeth come
             // loose from it or run into it.
             p.addPath(gearTeeth({8, 8}, 4.4, 6.6, 8));
             return Glyph{p, {}};
         }},
        {"house", [] {
             QPainterPath p = polyline({{1.5, 8}, {8, 2}, {14.5, 8}});
             p.addPath(polyline({{3.5, 6.5}, {3.5, 14}, {12.5, 14}, {12.5, 6.5}}));
             p.addPath(polyline({{6.5, 14}, {6.5, 10}, {9.5, 10}, {9.5, 14}}));
             return Glyph{p, {}};
         }},
        {"iphone", [] {
             QPainterPath p = rounded(QRectF(4, 1, 8, 14), 2);
             p.addPath(line({7, 3}, {9, 3}));
             return Glyph{p, {}};
         }},
        {"list.bullet", [] {
             QPainterPath p, f;
             for (qreal y : {4.0, 8.0, 12.0}) {
                 f.addPath(circle({3, y}, 1.1));
                 p.addPath(line({6, y}, {14, y}));
             }
             return Glyph{p, f};
         }},
        {"magnifyingglass", [] {
             QPainterPath p = circle({6.8, 6.8}, 4.6);
             p.addPath(line({10.2, 10.2}, {14, 14}));
             return Glyph{p, {}};
         }},
        {"minus", [] { return Glyph{line({3, 8}, {13, 8}), {}}; }},
        {"plus", [] { return Glyph{plusSign({8, 8}, 5.5), {}}; }},
        {"plus.circle", [] {
             QPainterPath p = circle({8, 8}, 6.3);
             p.addPath(plusSign({8, 8}, 3));
             return Glyph{p, {}};
         }},
        {"music.note", [] {
             QPainterPath p = polyline({{10.5, 12}, {10.5, 2}, {14, 4}});
             QPainterPath f;
             // The right edge of the note head lies at 8 + 2.6 = 10.6, which is where the stem at
             // 10.5 meets it.
             f.addEllipse(QPointF(8, 12.2), 2.6, 2);
             return Glyph{p, f};
         }},
        {"network", [] {
             QPainterPath p = circle({8, 8}, 6.3);
             QPainterPath meridian;
             // As high as the circle, so the ellipse touches it at top and bottom.
             meridian.addEllipse(QPointF(8, 8), 2.8, 6.3);
             p.addPath(meridian);
             p.addPath(line({1.7, 8}, {14.3, 8}));
             return Glyph{p, {}};
         }},
        {"pause.fill", [] {
             QPainterPath f;
             f.addRoundedRect(QRectF(3.5, 2.5, 3, 11), 0.8, 0.8);
             f.addRoundedRect(QRectF(9.5, 2.5, 3, 11), 0.8, 0.8);
             return Glyph{{}, f};
         }},
        {"pause.circle.fill", [] {
             QPainterPath bars;
             bars.addRect(QRectF(5.6, 5, 1.7, 6));
             bars.addRect(QRectF(8.7, 5, 1.7, 6));
             // The bars are cut out of the disc rather than painted over it, so whatever lies
             // behind the icon shows through them with any tint.
             return Glyph{{}, circle({8, 8}, 7).subtracted(bars)};
         }},
        {"play.fill", [] { return Glyph{{}, polygon({{4, 2.5}, {13, 8}, {4, 13.5}})}; }},
        {"play.circle.fill", [] {
             return Glyph{{}, circle({8, 8}, 7).subtracted(polygon({{6.3, 4.8}, {11, 8}, {6.3, 11.2}}))};
         }},
        {"photo", [] {
             QPainterPath p = rounded(QRectF(1.5, 2.5, 13, 11), 1.5);
             p.addPath(polyline({{1.5, 12}, {6, 7.5}, {9, 10.5}, {11, 8.5}, {14.5, 12}}));
             QPainterPath f = circle({11, 5.5}, 1.2);
             return Glyph{p, f};
         }},
        {"pin", [] {
             QPainterPath p = pinShape();
             p.addPath(line({8, 8.5}, {8, 14.5}));
             return Glyph{p, {}};
         }},
        {"pin.fill", [] {
             QPainterPath f = rounded(QRectF(5, 1.5, 6, 2), 0.6);
             f.addPath(polygon({{6, 3.5}, {10, 3.5}, {11, 8}, {5, 8}}));
             // The crossbar has to be a rectangle here, since a filled line has no area. At 1.4
             // high and centred on 8.5 it matches the stroked bar of the unfilled pin.
             f.addRect(QRectF(3.5, 7.8, 9, 1.4));
             return Glyph{line({8, 9}, {8, 14.5}), f};
         }},
        {"scissors", [] {
             QPainterPath p = circle({4.5, 12}, 2.2);
             p.addPath(circle({11.5, 12}, 2.2));
             p.addPath(line({5.8, 10.2}, {11.5, 1.8}));
             p.addPath(line({10.2, 10.2}, {4.5, 1.8}));
             return Glyph{p, {}};
         }},
        {"sidebar.right", [] {
             QPainterPath p = rounded(QRectF(1.5, 2.5, 13, 11), 1.8);
             p.addPath(line({10, 2.5}, {10, 13.5}));
             return Glyph{p, {}};
         }},
        {"slider.horizontal.3", [] {
             QPainterPath p;
             QPainterPath f;
             // One knob position per row, taken in step with the loop below; the number of entries
             // must match the number of rows.
             const qreal knobs[] = {10.5, 5, 9};
             int i = 0;
             for (qreal y : {3.5, 8.0, 12.5}) {
                 p.addPath(line({2, y}, {14, y}));
                 f.addPath(circle({knobs[i++], y}, 1.9));
             }
             return Glyph{p, f};
         }},
        {"square", [] { return Glyph{rounded(QRectF(2.5, 2.5, 11, 11), 1.5), {}}; }},
        {"square.grid.2x2", [] {
             QPainterPath p;
             for (qreal x : {2.0, 9.0})
                 for (qreal y : {2.0, 9.0}) p.addPath(rounded(QRectF(x, y, 5, 5), 1));
             return Glyph{p, {}};
         }},
        {"square.on.square", [] {
             QPainterPath p = rounded(QRectF(5.5, 5.5, 9, 9), 1.5);
             p.addPath(polyline({{3.5, 11}, {1.5, 11}, {1.5, 1.5}, {11, 1.5}, {11, 3.5}}));
             return Glyph{p, {}};
         }},
        {"trash", [] {
             QPainterPath p = line({2, 4}, {14, 4});
             p.addPath(polyline({{6, 4}, {6.5, 2}, {9.5, 2}, {10, 4}}));
             p.addPath(polyline({{3.5, 4}, {4.5, 14.5}, {11.5, 14.5}, {12.5, 4}}));
             p.addPath(line({6.8, 7}, {6.8, 12}));
             p.addPath(line({9.2, 7}, {9.2, 12}));
             return Glyph{p, {}};
         }},
        {"xmark", [] { return Glyph{crossSign({8, 8}, 4.5), {}}; }},
        {"xmark.circle.fill", [] {
             // The cross consists of bare lines, so outline() gives it an area 1.5 wide before it
             // is cut out of the disc.
             return Glyph{{}, circle({8, 8}, 7).subtracted(outline(crossSign({8, 8}, 2.6), 1.5))};
         }},
    };
    return table;
}

// Symbol icons are cached per name and tint: cells ask for the same few glyphs on every
// row, and the cache is also how tinted() recognises an icon as one of ours.
struct CachedSymbol {
    QIcon icon;
    QString name;
};

// Nothing is ever removed, so the hash grows by one entry for each pair of name and tint that is
// asked for.
QHash<QString, CachedSymbol>& cache() {
    static QHash<QString, CachedSymbol> icons;
    return icons;
}

// Copies of a QIcon share its cache key, so an icon is still recognised after being passed around
// by value. Changing an icon, for instance by adding a pixmap, gives it a new key, and it is then
// treated as foreign.
QHash<qint64, QString>& namesByKey() {
    static QHash<qint64, QString> names;
    return names;
}

}  // namespace

QIcon symbol(const QString& name, const QColor& tint) {
    const auto found = glyphs().find(name);
    // An unknown name gives a null icon and leaves both hashes untouched.
    if (found == glyphs().end()) return {};
    // The tint goes in with 16 bits per channel, alpha included, so colours that differ only in
    // opacity get separate entries. Opaque white gives "house|ffffffffffffffff".
    const QString key = name + QLatin1Char('|') + QString::number(tint.rgba64(), 16);
    auto cached = cache().constFind(key);
    if (cached != cache().constEnd()) return cached->icon;

    const Glyph glyph = found->second();
    // The paths and the tint are captured by value, so the painting function does not depend on
    // this call's local variables.
    QIcon icon = paintedIcon(QSizeF(16, 16), [glyph, tint](QPainter& painter) {
        if (!glyph.stroked.isEmpty()) {
            QPen pen(tint, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter.strokePath(glyph.stroked, pen);
        }
        if (!glyph.filled.isEmpty()) painter.fillPath(glyph.filled, tint);
    }, name);
    cache().insert(key, {icon, name});
    // Must accompany the insertion into the cache: an icon missing here would be returned
    // unchanged by tinted().
    namesByKey().insert(icon.cacheKey(), name);
    return icon;
}

// The names come out sorted, because std::map iterates in key order. No glyph is built for this.
QStringList symbolNames() {
    QStringList names;
    for (const auto& [name, maker] : glyphs()) names << name;
    return names;
}

bool isSymbolIcon(const QIcon& icon) {
    return !icon.isNull() && namesByKey().contains(icon.cacheKey());
}

// Looks up the name and asks symbol() for it in the new tint, so the old tint does not matter and
// the result can be tinted again. Null icons and icons from elsewhere come back as they are.
QIcon tinted(const QIcon& icon, const QColor& tint) {
    if (!isSymbolIcon(icon)) return icon;
    return symbol(namesByKey().value(icon.cacheKey()), tint);
}
