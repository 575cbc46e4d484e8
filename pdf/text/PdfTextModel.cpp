/*
 * Geometry of turned boxes, plus two whole-page summaries of recognised content: the page text
 * joined line by line, and a rough byte count for the document's cache. corners walks from (left,
 * top) along the angle for the width and at right angles below it for the height; boundingBox
 * builds on corners, and contains undoes the turn with rotatePoint.
 */
#include "pdf/text/PdfTextModel.h"

#include "pdf/base/PdfUtils.h"

#include <algorithm>
#include <cmath>

namespace pdf {

PdfPoint rotatePoint(PdfPoint p, double angle) {
    if (angle == 0) return p;
    double c = std::cos(angle), s = std::sin(angle);
    return {p.x * c - p.y * s, p.x * s + p.y * c};
}

void PdfOrientedRect::corners(PdfPoint out[4]) const {
    // Example: angle 0, left 10, top 20, width 5, height 3 give along (5, 0) and down (0, -3), so
    // the corners are (10,20), (15,20), (15,17), (10,17).
    double c = std::cos(double(angle)), s = std::sin(double(angle));
    PdfPoint tl{left, top};
    PdfPoint along{width * c, width * s};
    PdfPoint down{height * s, -height * c};
    out[0] = tl;
    out[1] = {tl.x + along.x, tl.y + along.y};
    out[2] = {tl.x + along.x + down.x, tl.y + along.y + down.y};
    out[3] = {tl.x + down.x, tl.y + down.y};
}

PdfRectangle PdfOrientedRect::boundingBox() const {
    PdfPoint c[4];
    corners(c);
    double x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (auto& p : c) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    return {float(x0), float(y0), float(x1), float(y1)};
}

bool PdfOrientedRect::contains(PdfPoint p, double dx, double dy) const {
    // Moves the point into the box's own frame (origin at (left, top), turned back by the angle),
    // where the box runs from 0 to width in x and from 0 down to -height in y.
    PdfPoint local = rotatePoint({p.x - left, p.y - top}, -double(angle));
    return local.x >= -dx && local.x <= width + dx && local.y <= dy && local.y >= -double(height) - dy;
}

std::string PdfRecognizedContent::text() const {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::u32string line;
        for (int index : lines[i].parts) {
            const PdfTextWordPart& p = parts[size_t(index)];
            line += p.text;
            // A part that ends its word is followed by one space; a part split off a wrapped word
            // is not.
            if (p.wordEnded) line.push_back(U' ');
        }
        while (!line.empty() && line.back() == U' ')
            line.pop_back();
        out += PdfUtils::utf32ToUtf8(line);
        if (i + 1 < lines.size()) out += '\n';
    }
    return out;
}

size_t PdfRecognizedContent::memoryUse() const {
    size_t bytes = sizeof(*this);
    for (const auto& p : parts)
        bytes += sizeof(p) + p.characters.capacity() * sizeof(PdfTextCharacter) + p.text.capacity() * 4;
    for (const auto& w : words)
        bytes += sizeof(w) + w.parts.capacity() * sizeof(int) + w.text.capacity() * 4;
    for (const auto& l : lines)
        bytes += sizeof(l) + l.parts.capacity() * sizeof(int);
    return bytes + images.capacity() * sizeof(PdfRecognizedImage);
}

} // namespace pdf
