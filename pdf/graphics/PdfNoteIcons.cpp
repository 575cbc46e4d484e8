#include "pdf/graphics/PdfNoteIcons.h"

#include "pdf/base/PdfGeometry.h"
#include "pdf/base/PdfUtils.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace pdf {

namespace {

using Points = std::vector<PdfPoint>;

constexpr double kPi = 3.14159265358979323846;
// Width of the dark outline drawn inside every silhouette.
constexpr double kOutline = 0.4;
// Bézier control distance of a quarter circle, as a share of the radius.
constexpr double kCircleFactor = 0.5522847498;

double signedArea(const Points& p) {
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const PdfPoint& q = p[(i + 1) % p.size()];
        a += p[i].x * q.y - q.x * p[i].y;
    }
    return a / 2;
}

// The polygon moved inwards by d on every edge (mitred corners); p runs counter-clockwise.
Points inset(const Points& p, double d) {
    Points out;
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i) {
        const PdfPoint &prev = p[(i + n - 1) % n], &cur = p[i], &next = p[(i + 1) % n];
        auto inward = [](PdfPoint a, PdfPoint b) {
            const double len = std::hypot(b.x - a.x, b.y - a.y);
            return PdfPoint{-(b.y - a.y) / len, (b.x - a.x) / len};
        };
        const PdfPoint n1 = inward(prev, cur), n2 = inward(cur, next);
        const double k = d / (1 + n1.x * n2.x + n1.y * n2.y);
        out.push_back({cur.x + k * (n1.x + n2.x), cur.y + k * (n1.y + n2.y)});
    }
    return out;
}

// A path of filled shapes. Outer shapes run counter-clockwise and holes clockwise, so that the
// nonzero rule leaves holes empty and overlapping outer shapes filled once.
class IconPath {
public:
    void polygon(Points p, bool hole = false) {
        if ((signedArea(p) < 0) != hole) std::reverse(p.begin(), p.end());
        for (size_t i = 0; i < p.size(); ++i)
            point(p[i], i == 0 ? "m" : "l");
        m_ops += " h";
    }
    void rectangle(double l, double b, double r, double t, bool hole = false) {
        polygon({{l, b}, {r, b}, {r, t}, {l, t}}, hole);
    }
    void circle(PdfPoint c, double r, bool hole = false) {
        const double k = kCircleFactor * r, s = hole ? -1 : 1;
        point({c.x + r, c.y}, "m");
        for (int quarter = 0; quarter < 4; ++quarter) {
            // Each quarter from angle a to a ± 90°.
            const double a = s * quarter * kPi / 2, b = a + s * kPi / 2;
            const PdfPoint from{c.x + r * std::cos(a), c.y + r * std::sin(a)};
            const PdfPoint to{c.x + r * std::cos(b), c.y + r * std::sin(b)};
            curve({from.x - s * k * std::sin(a), from.y + s * k * std::cos(a)},
                  {to.x + s * k * std::sin(b), to.y - s * k * std::cos(b)}, to);
        }
        m_ops += " h";
    }
    // The band of width kOutline just inside the polygon's edge.
    void outline(const Points& p) {
        Points outer = p;
        if (signedArea(outer) < 0) std::reverse(outer.begin(), outer.end());
        polygon(outer);
        polygon(inset(outer, kOutline), true);
    }
    void circleOutline(PdfPoint c, double r) {
        circle(c, r);
        circle(c, r - kOutline, true);
    }
    const std::string& ops() const { return m_ops; }

private:
    void number(double v) {
        m_ops += ' ';
        m_ops += PdfUtils::formatReal(std::round(v * 1000) / 1000);
    }
    void point(PdfPoint p, const char* op) {
        number(p.x);
        number(p.y);
        m_ops += ' ';
        m_ops += op;
    }
    void curve(PdfPoint c1, PdfPoint c2, PdfPoint to) {
        number(c1.x), number(c1.y), number(c2.x), number(c2.y), number(to.x), number(to.y);
        m_ops += " c";
    }
    std::string m_ops;
};

// The silhouette, and the dark marks drawn over it.
struct Icon {
    IconPath silhouette, marks;
};

// Points of an arc around c from angle a to b (degrees), every 15 degrees or less.
void arc(Points& out, PdfPoint c, double r, double a, double b) {
    const int steps = std::max(1, int(std::ceil(std::abs(b - a) / 15)));
    for (int i = 0; i <= steps; ++i) {
        const double t = (a + (b - a) * i / steps) * kPi / 180;
        out.push_back({c.x + r * std::cos(t), c.y + r * std::sin(t)});
    }
}

// Points mapped by a rotation of deg degrees about c, then scaled by s about c.
Points rotated(const Points& p, PdfPoint c, double deg, double s = 1) {
    const double t = deg * kPi / 180, cs = std::cos(t), sn = std::sin(t);
    Points out;
    for (PdfPoint q : p) {
        const double x = q.x - c.x, y = q.y - c.y;
        out.push_back({c.x + s * (x * cs - y * sn), c.y + s * (x * sn + y * cs)});
    }
    return out;
}

// Icons that are one polygon with its outline.
Icon outlinedPolygon(const Points& p) {
    Icon icon;
    icon.silhouette.polygon(p);
    icon.marks.outline(p);
    return icon;
}

// A round badge with a dark rim and a dark sign on it.
constexpr PdfPoint kBadgeCentre{3.84, 4.16};
constexpr double kBadgeRadius = 3.6;

Icon badge() {
    Icon icon;
    icon.silhouette.circle(kBadgeCentre, kBadgeRadius);
    icon.marks.circleOutline(kBadgeCentre, kBadgeRadius);
    return icon;
}

Icon comment() {
    const Points bubble{{0.48, 2.4}, {1.92, 2.4}, {1.92, 0.64}, {3.84, 2.4},
                        {7.2, 2.4},  {7.2, 7.52}, {0.48, 7.52}};
    Icon icon = outlinedPolygon(bubble);
    icon.marks.rectangle(1.44, 5.76, 6.24, 6.24);
    icon.marks.rectangle(1.44, 4.56, 6.24, 5.04);
    icon.marks.rectangle(1.44, 3.36, 4.8, 3.84);
    return icon;
}

Icon key() {
    // Drawn along its own axis, bow at the origin, then turned to point down to the right.
    const PdfPoint bow{2.56, 5.44};
    auto place = [&](const Points& p) {
        Points moved;
        for (PdfPoint q : p)
            moved.push_back({bow.x + q.x, bow.y + q.y});
        return rotated(moved, bow, -45);
    };
    const Points shaft = place({{1.84, -0.56},
                                {3.6, -0.56},
                                {3.6, -1.36},
                                {4.56, -1.36},
                                {4.56, -0.56},
                                {5.04, -0.56},
                                {5.04, -1.2},
                                {6.0, -1.2},
                                {6.0, 0.56},
                                {1.84, 0.56}});
    const PdfPoint hole = place({{-0.4, 0}})[0];
    Icon icon;
    icon.silhouette.circle(bow, 1.92);
    icon.silhouette.circle(hole, 0.64, true);
    icon.silhouette.polygon(shaft);
    icon.marks.circleOutline(bow, 1.92);
    icon.marks.circle(hole, 0.64 + kOutline);
    icon.marks.circle(hole, 0.64, true);
    icon.marks.outline(shaft);
    return icon;
}

Icon help() {
    Icon icon = badge();
    // A question mark: a hook of half a ring turning into a stem, and a dot.
    const PdfPoint c{3.84, 5.2};
    Points mark;
    arc(mark, c, 1.44, 180, -76);
    mark.push_back({4.2, 2.88});
    mark.push_back({3.48, 2.88});
    arc(mark, c, 0.72, -120, 180);
    icon.marks.polygon(mark);
    icon.marks.circle({3.84, 2.08}, 0.44);
    return icon;
}

Icon paragraph() {
    Icon icon = badge();
    // A pilcrow: two stems under a bar, the bowl hanging from the bar on the left.
    const double dx = -0.24;
    Points mark{{5.52 + dx, 6.72}, {5.52 + dx, 1.6}, {5.04 + dx, 1.6}, {5.04 + dx, 6.24},
                {4.32 + dx, 6.24}, {4.32 + dx, 1.6}, {3.84 + dx, 1.6}, {3.84 + dx, 4.32}};
    arc(mark, {3.84 + dx, 5.52}, 1.2, -90, -270);
    icon.marks.polygon(mark);
    return icon;
}

Icon newParagraph() {
    const Points triangle{{1.2, 4.64}, {3.84, 7.76}, {6.48, 4.64}};
    const Points sheet{{0.48, 0.56}, {7.2, 0.56}, {7.2, 3.92}, {0.48, 3.92}};
    Icon icon;
    icon.silhouette.polygon(triangle);
    icon.silhouette.polygon(sheet);
    icon.marks.outline(triangle);
    icon.marks.outline(sheet);
    // The letters N and P.
    icon.marks.polygon({{1.2, 1.04},
                        {1.2, 3.44},
                        {1.76, 3.44},
                        {2.88, 1.92},
                        {2.88, 3.44},
                        {3.36, 3.44},
                        {3.36, 1.04},
                        {2.8, 1.04},
                        {1.68, 2.56},
                        {1.68, 1.04}});
    icon.marks.polygon({{4.08, 1.04},
                        {4.08, 3.44},
                        {5.76, 3.44},
                        {6.4, 2.96},
                        {6.4, 2.4},
                        {5.76, 1.92},
                        {4.56, 1.92},
                        {4.56, 1.04}});
    icon.marks.polygon({{4.56, 2.4}, {5.68, 2.4}, {5.92, 2.6}, {5.92, 2.76}, {5.68, 2.96}, {4.56, 2.96}},
                       true);
    return icon;
}

Icon circle() {
    Icon icon;
    icon.silhouette.circle(kBadgeCentre, kBadgeRadius);
    icon.silhouette.circle(kBadgeCentre, 2.4, true);
    icon.marks.circleOutline(kBadgeCentre, kBadgeRadius);
    icon.marks.circle(kBadgeCentre, 2.4 + kOutline);
    icon.marks.circle(kBadgeCentre, 2.4, true);
    return icon;
}

Icon crossHairs() {
    Icon icon = badge();
    icon.marks.circleOutline(kBadgeCentre, 1.6);
    icon.marks.rectangle(0.64, 3.96, 7.04, 4.36);
    icon.marks.rectangle(3.64, 0.96, 4.04, 7.36);
    return icon;
}

Icon cross() {
    // A plus sign of arms 1.6 wide, turned by 45 degrees.
    const double w = 0.8, a = 3.6;
    Points plus{{w, w},   {w, a},   {-w, a}, {-w, w}, {-a, w}, {-a, -w},
                {-w, -w}, {-w, -a}, {w, -a}, {w, -w}, {a, -w}, {a, w}};
    for (PdfPoint& p : plus)
        p = {p.x + kBadgeCentre.x, p.y + kBadgeCentre.y};
    return outlinedPolygon(rotated(plus, kBadgeCentre, 45));
}

Icon star() {
    Points p;
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 ? 1.5 : 3.7, t = (90 + 36 * i) * kPi / 180;
        p.push_back({3.84 + r * std::cos(t), 4.0 + r * std::sin(t)});
    }
    return outlinedPolygon(p);
}

const Points kUpArrow{{3.04, 0.48}, {4.64, 0.48}, {4.64, 4.4}, {6.72, 4.4},
                      {3.84, 7.68}, {0.96, 4.4},  {3.04, 4.4}};

std::map<std::string, Icon, std::less<>> makeIcons() {
    std::map<std::string, Icon, std::less<>> icons;
    icons["Check"] =
        outlinedPolygon({{0.48, 4.32}, {1.76, 5.6}, {3.04, 3.84}, {6.24, 7.68}, {7.2, 6.72}, {3.04, 0.8}});
    icons["Comment"] = comment();
    icons["CrossHairs"] = crossHairs();
    icons["Cross"] = cross();
    icons["Circle"] = circle();
    icons["Help"] = help();
    icons["Insert"] =
        outlinedPolygon({{0.48, 0.56}, {3.84, 7.68}, {7.2, 0.56}, {5.28, 0.56}, {3.84, 3.84}, {2.4, 0.56}});
    icons["Key"] = key();
    icons["NewParagraph"] = newParagraph();
    icons["Paragraph"] = paragraph();
    icons["RightArrow"] = outlinedPolygon(
        {{0.48, 3.36}, {4.16, 3.36}, {4.16, 1.28}, {7.2, 4.16}, {4.16, 7.04}, {4.16, 4.96}, {0.48, 4.96}});
    icons["RightPointer"] = outlinedPolygon({{0.96, 0.8}, {7.2, 4.16}, {0.96, 7.52}, {2.88, 4.16}});
    icons["Star"] = star();
    icons["UpArrow"] = outlinedPolygon(kUpArrow);
    icons["UpLeftArrow"] = outlinedPolygon(rotated(kUpArrow, {3.84, 4.08}, 45, 0.95));
    return icons;
}

// The default: a sheet of paper with a frame and four lines of text.
constexpr const char* kNoteSilhouette = " 0.48 0.32 6.72 7.68 re f";
constexpr const char* kNoteMarks[] = {
    " 0.48 0.32 6.72 7.68 re 0.96 0.8 5.76 6.72 re f*",
    " 1.92 6.08 3.84 0.48 re 1.92 4.64 3.84 0.48 re 1.92 3.2 3.84 0.48 re 1.92 1.76 2.4 0.48 re f"};

std::string layer(std::string_view marks, std::string_view stateName) {
    std::string out = " q 0 0.32 7.68 7.68 re W n 0.0039216 0.0039216 0.0039216 rg /";
    out += stateName;
    out += " gs";
    out += marks;
    out += " Q";
    return out;
}

} // namespace

std::string noteIconContent(std::string_view iconName, std::string_view stateName) {
    static const std::map<std::string, Icon, std::less<>> icons = makeIcons();
    std::string out;
    auto it = icons.find(iconName);
    if (it == icons.end()) {
        out = kNoteSilhouette;
        out += " Q";
        for (const char* marks : kNoteMarks)
            out += layer(marks, stateName);
        return out;
    }
    out = it->second.silhouette.ops() + " f Q";
    out += layer(it->second.marks.ops() + " f", stateName);
    return out;
}

} // namespace pdf
