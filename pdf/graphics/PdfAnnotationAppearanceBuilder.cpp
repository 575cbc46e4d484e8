/*
 * Builds normal-appearance form XObjects for markup annotations. buildAnnotationAppearance picks a
 * builder by annotation kind, and every builder first sets the form's BBox, then opacity and
 * colours, then writes path operators through PdfXFormCommandConstructor before finish() stores
 * the content. Path annotations are walked twice: once without a constructor, only to measure a
 * Box that becomes both the BBox and the new /Rect, and once to write. buildMissingAppearances
 * walks every page under its lock, adds each built form as a repository object and points /AP /N
 * at it.
 */
#include "pdf/graphics/PdfAnnotationAppearanceBuilder.h"

#include "pdf/base/PdfDocumentRepository.h"
#include "pdf/graphics/PdfCommandConstructor.h"
#include "pdf/graphics/PdfNoteIcons.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfMarkupAnnotation.h"
#include "pdf/model/PdfPage.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace pdf {

namespace {

using Constructor = PdfXFormCommandConstructor;
using Kind = PdfAnnotationKind;

PdfPoint operator+(PdfPoint a, PdfPoint b) {
    return {a.x + b.x, a.y + b.y};
}
PdfPoint operator-(PdfPoint a, PdfPoint b) {
    return {a.x - b.x, a.y - b.y};
}
PdfPoint operator*(double k, PdfPoint a) {
    return {k * a.x, k * a.y};
}
double length(PdfPoint a) {
    return std::hypot(a.x, a.y);
}

// A growing bounding box of points.
struct Box {
    // Starts inverted, so valid() is false until the first point is added.
    double left = HUGE_VAL, bottom = HUGE_VAL, right = -HUGE_VAL, top = -HUGE_VAL;
    void add(PdfPoint p) {
        left = std::min(left, p.x), bottom = std::min(bottom, p.y);
        right = std::max(right, p.x), top = std::max(top, p.y);
    }
    bool valid() const { return left <= right && bottom <= top; }
    // Widens the box equally on all sides. The result is narrowed to float, as PdfRectangle holds.
    PdfRectangle grown(double by) const {
        return {float(left - by), float(bottom - by), float(right + by), float(top + by)};
    }
};

// Sets both stroking and non-stroking alpha to the annotation's opacity. At 1 nothing is written,
// leaving the default opaque state.
void opacityStep(Constructor& c, const PdfMarkupAnnotation& a) {
    if (a.opacity != 1)
        c.setGraphicsStateParameters(PdfCommandConstructor::makeGraphicsState(a.opacity, a.opacity));
}

// A /BS dictionary decides alone: only its dashed style D gives a dash. The /Border array's dash
// is used only when no /BS is present.
void dashStep(Constructor& c, const PdfMarkupAnnotation& a) {
    if (a.borderStyle.present && a.borderStyle.styleName == "D")
        c.setLineStyle(a.borderStyle.dash);
    else if (!a.borderStyle.present && !a.border.dash.empty())
        c.setLineStyle(a.border.dash);
}

// The form space starts at the origin with the annotation's size, since the viewer maps the BBox
// onto /Rect.
PdfRectangle originBox(const PdfMarkupAnnotation& a) {
    return {0, 0, a.rect.width(), a.rect.height()};
}

// ---- note icon -------------------------------------------------------------------------------

void buildText(Constructor& c, const PdfMarkupAnnotation& a) {
    // The note icon has a fixed BBox regardless of /Rect, so the viewer scales the icon into the
    // annotation rectangle.
    c.setBBox({-0.5f, 0, 8, 8.5f});
    opacityStep(c, a);
    c.addCommands("q 0 0.32 7.68 7.68 re W n");
    // An ExtGState with only non-stroking alpha 0.349, because the stroking value -1 omits /CA.
    // Its resource name is passed to the icon content.
    const std::string gs =
        c.resourceName("ExtGState", PdfCommandConstructor::makeGraphicsState(-1, 0.349), "GS");
    // With no colour the silhouette is gray 1, which is white in DeviceGray.
    c.setColorForNonStrokingOperations(a.color.empty() ? PdfColorComponents{1} : a.color);
    // The icon's silhouette in the annotation colour, then its outlines and marks in a
    // translucent near-black over it.
    c.addCommands(noteIconContent(a.iconName, gs).substr(1));
}

// ---- squares and circles ---------------------------------------------------------------------

void buildShape(Constructor& c, const PdfMarkupAnnotation& a) {
    c.setBBox(originBox(a));
    opacityStep(c, a);
    const double width = a.borderWidth();
    const bool stroke = !a.color.empty() && width > 0;
    const bool fill = !a.interiorColor.empty();
    if (stroke) c.setColorForStrokingOperations(a.color);
    if (fill) c.setColorForNonStrokingOperations(a.interiorColor);
    // The shape is inset by half a point from the form edges. A /RD padding then moves each side
    // inward.
    double l = 0.5, b = 0.5, r = a.rect.width() - 0.5, t = a.rect.height() - 0.5;
    if (a.hasPadding) {
        l += a.padding[0], b += a.padding[1], r -= a.padding[2], t -= a.padding[3];
    }
    // If padding leaves no area, the form keeps only its BBox and opacity setting and draws
    // nothing.
    if (!(r > l && t > b)) return;
    if (stroke) {
        c.setLineWidth(width);
        dashStep(c, a);
        // The path is moved inward by half the line width so the stroke stays inside the box. For
        // a 20×10 rectangle with width 4: 0.5..19.5 becomes 2.5..17.5 across and 0.5..9.5 becomes
        // 2.5..7.5 up.
        if (r - l > width && t - b > width) {
            l += width / 2, b += width / 2, r -= width / 2, t -= width / 2;
        } else {
            // When the box is no wider than the line, it collapses to its centre point, and the
            // stroke alone draws the mark.
            l = r = (l + r) / 2;
            b = t = (b + t) / 2;
        }
    }
    const PdfRectangle box{float(l), float(b), float(r), float(t)};
    // Squares use a re rectangle. Circles use four Bézier arcs, which need an explicit close.
    if (a.kind == Kind::Square) {
        c.appendRectangle(box);
    } else {
        c.appendEllipse(box);
        c.closePath();
    }
    // The paint operator follows what is set. With neither colour nor width the path is ended
    // without painting, so the operators stay balanced.
    if (stroke && fill)
        c.fillAndStrokePath(true);
    else if (stroke)
        c.strokePath();
    else if (fill)
        c.fillPath(true);
    else
        c.endPath();
}

// ---- caret and ink -----------------------------------------------------------------------------

void buildCaret(Constructor& c, const PdfMarkupAnnotation& a) {
    c.setBBox(originBox(a));
    opacityStep(c, a);
    // An empty colour writes no operator, which leaves the PDF default black.
    c.setColorForStrokingOperations(a.color);
    c.setColorForNonStrokingOperations(a.color);
    c.setLineWidth(a.border.lineWidth);
    const double w = a.rect.width(), h = a.rect.height();
    c.moveTo(0, 0);
    // Two curves meet at the top centre (w/2, h) and spread to both bottom corners, giving a
    // filled caret. The line width set above does not affect a fill.
    c.curveTo(w / 2, 0, w / 2, h / 2, w / 2, h);
    c.curveTo(w / 2, h / 2, w / 2, 0, w, 0);
    c.closePath();
    c.fillPath(true);
}

void buildInk(Constructor& c, const PdfMarkupAnnotation& a) {
    // The BBox is the page rectangle itself, so the ink coordinates need no translation.
    c.setBBox(a.rect); // ink points are in page space
    opacityStep(c, a);
    c.setColorForStrokingOperations(a.color.empty() ? PdfColorComponents{0} : a.color);
    c.setLineWidth(a.borderWidth());
    dashStep(c, a);
    c.setLineCapStyle(1);
    c.setLineJoinStyle(1);
    for (const auto& ink : a.inks) {
        // A one-point stroke is drawn as a zero-length line; with the round cap set above it
        // renders as a dot of the line width.
        if (ink.size() == 1)
            c.drawLines({ink[0], ink[0]}); // a dot
        else
            c.drawLines(ink);
    }
}

// ---- text markup ---------------------------------------------------------------------------------

void buildMarkup(Constructor& c, const PdfMarkupAnnotation& a) {
    c.setBBox(originBox(a));
    opacityStep(c, a);
    // No quads means an empty form with only the BBox and opacity.
    if (a.quads.empty()) return;
    c.saveGraphicsState();
    if (a.kind == Kind::Highlight) {
        // Multiply blending lets the text under the highlight stay visible. The alphas are -1, so
        // the state carries only /BM.
        auto gs = PdfCommandConstructor::makeGraphicsState(-1, -1);
        gs->setName("BM", "Multiply");
        c.setGraphicsStateParameters(gs);
        c.setColorForNonStrokingOperations(a.color.empty() ? PdfColorComponents{1, 1, 0} : a.color);
    } else {
        c.setColorForStrokingOperations(a.color.empty() ? PdfColorComponents{0} : a.color);
    }
    // Quads are in page space, so the origin is moved to the rectangle's lower-left corner to
    // match the origin-based BBox.
    if (a.rect.left != 0 || a.rect.bottom != 0)
        c.modifyTransformationMatrix(PdfMatrix::translation(-a.rect.left, -a.rect.bottom));
    for (const PdfQuadrilateral& q : a.quads) {
        // P1-P2 is the top edge, P3-P4 the bottom edge.
        const double height = std::min(length(q.p4 - q.p2), length(q.p3 - q.p1));
        switch (a.kind) {
        case Kind::Underline:
        case Kind::StrikeOut: {
            // The line sits this fraction of the way from the bottom edge toward the top. For a
            // height of 15 the line is 1 wide, and an underline lies about 2.08 above the bottom.
            const double f = a.kind == Kind::Underline ? 5.0 / 36 : 31.0 / 72;
            c.setLineWidth(height / 15);
            c.drawLine(q.p3 + f * (q.p1 - q.p3), q.p4 + f * (q.p2 - q.p4));
            break;
        }
        case Kind::Squiggly: {
            // A zigzag along the bottom edge: period 18 and amplitude 10 in units of height / 72.
            const double unit = height / 72, len = length(q.p4 - q.p3);
            if (!(unit > 0) || !(len > 0)) break;
            const PdfPoint along = (1 / len) * (q.p4 - q.p3), up{-along.y, along.x};
            // For example, height 72 gives unit 1; with a length of 90 that makes 11 steps and 12
            // points 9 apart. The last x is clamped to the length, and the count is capped at
            // 10000.
            const size_t steps = std::min<size_t>(size_t(len / (9 * unit)) + 1, 10000);
            std::vector<PdfPoint> points;
            for (size_t k = 0; k <= steps; ++k) {
                // Points alternate between 2.285 and 12.285 units above the bottom edge, on even
                // and odd steps.
                const double x = std::min(len, k * 9 * unit), y = (k % 2 ? 11 : 1) * unit + 1.285 * unit;
                points.push_back(q.p3 + x * along + y * up);
            }
            c.setLineWidth(unit);
            c.drawLines(points);
            break;
        }
        default: {
            // This branch serves Highlight. Each side edge is replaced by a curve whose two
            // control points sit 0.235 of the way along that edge, pushed perpendicular to it by
            // 0.235 of its length, giving rounded ends.
            const double k = 0.235;
            auto shift = [&](PdfPoint p, PdfPoint from, PdfPoint to, double sign) {
                return p + PdfPoint{sign * k * (to.y - from.y), -sign * k * (to.x - from.x)};
            };
            const PdfPoint c1 = shift(q.p1 + k * (q.p3 - q.p1), q.p1, q.p3, -1);
            const PdfPoint c2 = shift(q.p3 + k * (q.p1 - q.p3), q.p1, q.p3, -1);
            const PdfPoint c3 = shift(q.p4 + k * (q.p2 - q.p4), q.p4, q.p2, 1);
            const PdfPoint c4 = shift(q.p2 + k * (q.p4 - q.p2), q.p4, q.p2, 1);
            c.moveTo(q.p1.x, q.p1.y);
            c.curveTo(c1.x, c1.y, c2.x, c2.y, q.p3.x, q.p3.y);
            c.lineTo(q.p4.x, q.p4.y);
            c.curveTo(c3.x, c3.y, c4.x, c4.y, q.p2.x, q.p2.y);
            c.closePath();
            c.fillPath(true);
        }
        }
    }
    c.restoreGraphicsState();
}

// ---- paths and line endings -------------------------------------------------------------------------

// Bumps of cloudy borders drawn over all edges; beyond this many the bumps grow.
constexpr double kMaxCloudArcs = 20000;

// Adds the ending's extent to box, and draws it only when c is non-null. axis runs from the end
// point p toward its neighbour q, so shapes offset by w*axis are pulled back one line width along
// the line.
void drawEnding(Constructor* c, PdfLineEndingStyle style, PdfPoint p, PdfPoint q, double w, bool fill,
                Box& box) {
    if (style == PdfLineEndingStyle::None) return;
    const double len = length(q - p);
    // Coincident points fall back to the x axis so the arrow and bar shapes still have a
    // direction.
    const PdfPoint axis = len > 0 ? (1 / len) * (q - p) : PdfPoint{1, 0};
    const PdfPoint perp{-axis.y, axis.x};
    auto rotated = [&](PdfPoint origin) {
        return [=](double x, double y) { return origin + x * axis + y * perp; };
    };
    auto translated = [&](PdfPoint origin) {
        return [=](double x, double y) { return origin + PdfPoint{x, y}; };
    };
    std::vector<PdfPoint> points;
    bool closed = false;
    using S = PdfLineEndingStyle;
    switch (style) {
    case S::Square: {
        // Squares and diamonds use translated, not rotated: they stay upright whatever the line's
        // direction.
        auto f = translated(p + w * axis);
        points = {f(-3 * w, -3 * w), f(3 * w, -3 * w), f(3 * w, 3 * w), f(-3 * w, 3 * w)};
        closed = true;
        break;
    }
    case S::Diamond: {
        auto f = translated(p + w * axis);
        points = {f(0, -3 * w), f(3 * w, 0), f(0, 3 * w), f(-3 * w, 0)};
        closed = true;
        break;
    }
    case S::OpenArrow:
    case S::ClosedArrow: {
        auto f = rotated(p + w * axis);
        // The tip lies one line width in from the end point, and the arms run 7w back along the
        // line and 4w to each side. With w = 1 the arm ends are at (7, ±4) in the line's frame.
        points = {f(7 * w, -4 * w), f(0, 0), f(7 * w, 4 * w)};
        closed = style == S::ClosedArrow;
        break;
    }
    case S::Butt: {
        auto f = rotated(p);
        // A bar 6w long, centred on the end point and perpendicular to the line.
        points = {f(0, -3 * w), f(0, 3 * w)};
        break;
    }
    case S::ROpenArrow:
    case S::RClosedArrow: {
        auto f = rotated(p);
        // The reversed arrows put their tip exactly on the end point and open outward, away from
        // the line.
        points = {f(-7 * w, -4 * w), f(0, 0), f(-7 * w, 4 * w)};
        closed = style == S::RClosedArrow;
        break;
    }
    case S::Slash: {
        auto f = rotated(p);
        points = {f(-4.6875 * w, -7.5 * w), f(4.6875 * w, 7.5 * w)};
        break;
    }
    case S::Circle: {
        // A zero-length segment gives no circle at all, unlike the other styles, which fall back
        // to the x axis.
        if (!(len > 0)) return;
        const PdfPoint o = p + w * axis;
        auto f = rotated(o);
        for (PdfPoint corner : {f(-3 * w, -3 * w), f(3 * w, -3 * w), f(3 * w, 3 * w), f(-3 * w, 3 * w)})
            box.add(corner);
        if (!c) return;
        c->saveGraphicsState();
        // The circle is drawn in the rotated frame through cm, wrapped in q/Q so the
        // transformation does not leak to later endings.
        c->modifyTransformationMatrix({axis.x, axis.y, perp.x, perp.y, o.x, o.y});
        c->appendEllipse({float(-3 * w), float(-3 * w), float(3 * w), float(3 * w)});
        c->closePath();
        fill ? c->fillAndStrokePath(true) : c->strokePath();
        c->restoreGraphicsState();
        return;
    }
    default:
        return;
    }
    for (PdfPoint pt : points)
        box.add(pt);
    if (!c) return;
    c->appendPolygon(points);
    if (closed) {
        c->closePath();
        fill ? c->fillAndStrokePath(true) : c->strokePath();
    } else {
        c->strokePath();
    }
}

// The path of a polygon, polyline or line: straight edges, or bumps for a cloudy polygon. Writes
// when c is given; the box grows by the points in either case.
void appendPath(Constructor* c, const PdfMarkupAnnotation& a, Box& box) {
    // Requires at least one vertex; buildPath checks this before calling.
    const std::vector<PdfPoint>& v = a.vertices;
    const bool polygon = a.kind == Kind::Polygon;
    if (c) c->moveTo(v[0].x, v[0].y);
    if (!(polygon && a.borderEffect.cloudy)) {
        for (size_t i = 0; i < v.size(); ++i) {
            box.add(v[i]);
            if (i > 0 && c) c->lineTo(v[i].x, v[i].y);
        }
        if (polygon && c) c->closePath();
        return;
    }
    // Both loops include the closing edge from the last vertex back to the first.
    double area = 0, perimeter = 0;
    for (size_t j = 0; j < v.size(); ++j) {
        const PdfPoint prev = v[(j + v.size() - 1) % v.size()];
        area += v[j].x * prev.y - v[j].y * prev.x;
        perimeter += length(v[j] - prev);
    }
    // The sign of the summed cross terms picks the normal. For either winding the bump control
    // points land outside the polygon.
    const bool ccw = area > 0;
    double d = 5 * a.borderEffect.drawingIntensity();
    // This raises the bump size so no more than kMaxCloudArcs bumps are drawn. For example, a
    // perimeter of 200000 with d = 5 would give 40000 bumps, so d becomes 10.
    if (perimeter / d > kMaxCloudArcs) d = perimeter / kMaxCloudArcs;
    auto edge = [&](PdfPoint p1, PdfPoint p2, bool boxed) {
        const double len = length(p2 - p1);
        if (!(len > 0)) return;
        const PdfPoint u = (1 / len) * (p2 - p1);
        const PdfPoint n = ccw ? PdfPoint{-u.y, u.x} : PdfPoint{u.y, -u.x};
        // Bumps of size d run along the edge. For length 23 and d = 5, count is 5 and four bumps
        // end 5, 10, 15 and 20 along it. The next edge's first bump starts from that last end
        // point.
        const int count = int(std::ceil(len / d));
        for (int k = 1; k < count; ++k) {
            const PdfPoint c1 = p1 + ((k - 1) * d) * u + d * n, c2 = p1 + (k * d) * u + d * n,
                           end = p1 + (k * d) * u;
            if (boxed) box.add(c1), box.add(c2), box.add(end);
            if (c) c->curveTo(c1.x, c1.y, c2.x, c2.y, end.x, end.y);
        }
    };
    box.add(v[0]);
    for (size_t i = 1; i < v.size(); ++i)
        edge(v[i - 1], v[i], true);
    // The closing edge's bumps count too: left out, they would be cut off by the form's box.
    edge(v.back(), v[0], true);
    if (c) c->closePath();
}

bool buildPath(Constructor& c, const PdfMarkupAnnotation& a, PdfRectangle& rect) {
    if (a.vertices.empty()) return false;
    // The width comes from /BS, or is 1 without it. The /Border width is not consulted here.
    const double w = a.borderStyle.present ? a.borderStyle.width : 1;
    const bool fill = !a.interiorColor.empty();
    const bool polygon = a.kind == Kind::Polygon;
    Box box;
    // The first pass only measures: the vertices or cloud bumps, plus the endings of an open path.
    appendPath(nullptr, a, box);
    const std::vector<PdfPoint>& v = a.vertices;
    if (!polygon && v.size() >= 2) {
        drawEnding(nullptr, a.startEnding, v[0], v[1], w, fill, box);
        // The finishing ending points from the last vertex toward the one before it, so its axis
        // also runs back along the line.
        drawEnding(nullptr, a.finishEnding, v.back(), v[v.size() - 2], w, fill, box);
    }
    if (!box.valid()) return false;
    // The measured box plus line width and 3 becomes both the BBox and the rectangle returned to
    // the caller. The points stay in page space.
    rect = box.grown(w + 3);
    c.setBBox(rect);
    opacityStep(c, a);
    c.setColorForStrokingOperations(a.color.empty() ? PdfColorComponents{0} : a.color);
    c.setLineWidth(w);
    dashStep(c, a);
    if (fill) c.setColorForNonStrokingOperations(a.interiorColor);
    Box ignored;
    // The second pass writes the same path. Its box is discarded because the BBox is already
    // fixed.
    appendPath(&c, a, ignored);
    if (polygon) {
        fill ? c.fillAndStrokePath(true) : c.strokePath();
        return true;
    }
    c.strokePath();
    if (v.size() >= 2) {
        // Resets the dash so that dashed lines still get solid endings.
        c.setLineStyle({}); // endings are drawn solid
        drawEnding(&c, a.startEnding, v[0], v[1], w, fill, ignored);
        drawEnding(&c, a.finishEnding, v.back(), v[v.size() - 2], w, fill, ignored);
    }
    return true;
}

} // namespace

PdfBuiltAppearance buildAnnotationAppearance(const PdfMarkupAnnotation& a,
                                             PdfDocumentRepository* repository) {
    PdfBuiltAppearance result;
    result.rect = a.rect;
    // Kinds without a builder return the annotation's rectangle and a null form.
    if (!a.hasAppearanceBuilder()) return result;
    auto form = makeRef<PdfStream>();
    Constructor c(form, repository);
    bool built = true;
    switch (a.kind) {
    case Kind::Text:
        buildText(c, a);
        break;
    case Kind::Square:
    case Kind::Circle:
        buildShape(c, a);
        break;
    case Kind::Caret:
        buildCaret(c, a);
        break;
    case Kind::Ink:
        buildInk(c, a);
        break;
    case Kind::Highlight:
    case Kind::Underline:
    case Kind::Squiggly:
    case Kind::StrikeOut:
        buildMarkup(c, a);
        break;
    default:
        // Only the path builder can fail, and only the path builder can change the returned
        // rectangle.
        built = buildPath(c, a, result.rect);
    }
    if (!built) return result;
    // Writes the accumulated operators into the form stream; without this the stream would stay
    // empty.
    c.finish();
    result.form = form;
    return result;
}

int buildMissingAppearances(PdfDocument& document) {
    PdfDocumentRepository& repository = document.repository();
    int count = 0;
    for (int i = 0; i < document.pageCount(); ++i) {
        PdfPage* page = document.page(i);
        if (!page) continue;
        // The page's lock keeps its drawing (on another thread, in the viewer) from reading the
        // annotations while they change.
        std::lock_guard<std::recursive_mutex> lock(page->lock());
        for (const PdfMarkupAnnotation& a : PdfMarkupAnnotation::readPage(*page)) {
            // Skips annotations that already have a normal appearance, have no builder, or have an
            // empty rectangle.
            if (a.normalAppearance() || !a.hasAppearanceBuilder() || a.rect.isEmpty()) continue;
            // Appearances by state whose /AS names none of them are the file's choice: kept.
            if (a.appearance && a.appearance->getDictionary("N")) continue;
            PdfBuiltAppearance built = buildAnnotationAppearance(a, &repository);
            if (!built.form) continue;
            // The form becomes an indirect object so /AP /N can refer to it by number.
            const int32_t number = repository.addObject(built.form);
            Ref<PdfDictionary> ap = a.dictionary->getDictionary("AP");
            // A missing /AP, or one held by reference, is replaced by a new direct dictionary. A
            // shared /AP is never modified, and any other entries it had are not carried over.
            if (!ap || a.dictionary->getRaw("AP")->asReference()) {
                ap = makeRef<PdfDictionary>(&repository);
                a.dictionary->set("AP", ap);
            }
            ap->setReference("N", number);
            // Only the path builders produce a rectangle different from /Rect.
            if (!(built.rect == a.rect)) a.dictionary->setRectangle("Rect", built.rect);
            ++count;
        }
    }
    // One change notification is sent after all pages, and only if something was built.
    if (count)
        document.notifyChange(unsigned(PdfDocumentChange::Modified) | unsigned(PdfDocumentChange::Data));
    return count;
}

} // namespace pdf
