/*
 * Maps a PdfPageTextRange onto the stored parts of a recognised page, and hit-tests lines.
 * selectedCharacters turns the range's word offsets into each part's own character span using
 * wrapOffset. rangeText and rangeRects walk the lines in stored order and use it to collect text
 * or boxes, with partText rebuilding the text of a partly selected part. findLine tests points
 * against line and part boxes.
 */
#include "pdf/text/PdfTextRanges.h"

#include "pdf/text/PdfBiDiStringBuilder.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace pdf {

// Range offsets count characters of the whole word, wrap symbol included, and subtracting
// wrapOffset gives the part's own indices. A negative start offset selects nothing of the start
// word, and a negative end offset runs to the end of the end word. Example: with "exam-" (offset
// 0) and "ple" (offset 5), start offset 3 and end offset 5 on that word select [3, 5) of the first
// part and [0, 1) of the second.
bool selectedCharacters(const PdfTextWordPart& p, const PdfPageTextRange& range, int& from, int& to) {
    int w = p.wordIndex;
    if (range.wholePage) {
        from = 0, to = int(p.characters.size());
        return to > 0;
    }
    const auto& s = range.startPosition;
    const auto& e = range.endPosition;
    if (w < s.wordIndex || w > e.wordIndex) return false;
    int first = 0, last = INT_MAX; // offsets within the word, last exclusive
    if (w == s.wordIndex) {
        if (s.offset < 0) return false;
        first = s.offset;
    }
    if (w == e.wordIndex && e.offset >= 0) last = e.offset + 1;
    from = std::max(0, first - p.wrapOffset);
    long long lastLocal = (long long)last - p.wrapOffset;
    to = int(std::min<long long>((long long)p.characters.size(), lastLocal));
    return from < to;
}

// A fully selected part returns its stored text; a partial one is rebuilt from its characters
// through the same BiDi builder.
std::u32string partText(const PdfTextWordPart& p, int from, int to) {
    if (from == 0 && to == int(p.characters.size())) return p.text;
    BiDiStringBuilder b;
    for (int i = from; i < to; ++i)
        b.append(p.characters[size_t(i)].text);
    return b.toString();
}

std::u32string rangeText(const PdfRecognizedContent& content, const PdfPageTextRange& range) {
    std::u32string out;
    bool firstLine = true;
    for (const PdfTextLine& line : content.lines) {
        std::u32string text;
        bool any = false;
        for (int index : line.parts) {
            const PdfTextWordPart& p = content.parts[size_t(index)];
            int from, to;
            if (!selectedCharacters(p, range, from, to)) continue;
            any = true;
            text += partText(p, from, to);
            // A space follows only when the part's word ended there and the selection reaches the
            // part's end; the line's trailing spaces are trimmed afterwards.
            if (p.wordEnded && to == int(p.characters.size())) text.push_back(U' ');
        }
        if (!any) continue;
        while (!text.empty() && text.back() == U' ')
            text.pop_back();
        if (!firstLine) out.push_back(U'\n');
        out += text;
        firstLine = false;
    }
    return out;
}

std::vector<PdfOrientedRect> rangeRects(const PdfRecognizedContent& content, const PdfPageTextRange& range) {
    std::vector<PdfOrientedRect> rects;
    for (const PdfTextLine& line : content.lines) {
        for (int index : line.parts) {
            const PdfTextWordPart& p = content.parts[size_t(index)];
            int from, to;
            if (!selectedCharacters(p, range, from, to)) continue;
            // A partly selected part gets a box over its selected characters along the text (each
            // from its baseline x to x plus its width), with the part's full height from its top.
            if (from == 0 && to == int(p.characters.size())) {
                rects.push_back(p.bounds);
                continue;
            }
            double angle = p.bounds.angle;
            PdfPoint topLeft = rotatePoint({p.bounds.left, p.bounds.top}, -angle);
            double x0 = INFINITY, x1 = -INFINITY;
            for (int i = from; i < to; ++i) {
                const PdfTextCharacter& ch = p.characters[size_t(i)];
                double x = rotatePoint(ch.baseLineLocation, -angle).x;
                x0 = std::min(x0, x), x1 = std::max(x1, x + double(ch.bounds.width));
            }
            PdfPoint corner = rotatePoint({x0, topLeft.y}, angle);
            rects.push_back(
                {p.bounds.angle, p.bounds.height, float(corner.x), float(corner.y), float(x1 - x0)});
        }
    }
    return rects;
}

// A point inside both a line and one of its parts, widened only along the text, returns that line
// at once. Failing that, the last line hit with both widenings is returned. A part must be hit
// too, so a point in a line box but outside every part box does not count.
int findLine(const PdfRecognizedContent& content, PdfPoint point, PdfPoint expansion) {
    int found = -1;
    for (size_t i = 0; i < content.lines.size(); ++i) {
        const PdfTextLine& line = content.lines[i];
        if (line.bounds.contains(point, expansion.x, 0)) {
            for (int index : line.parts)
                if (content.parts[size_t(index)].bounds.contains(point, expansion.x, 0)) return int(i);
        }
        if (line.bounds.contains(point, expansion.x, expansion.y)) {
            for (int index : line.parts)
                if (content.parts[size_t(index)].bounds.contains(point, expansion.x, expansion.y)) {
                    found = int(i);
                    break;
                }
        }
    }
    return found;
}

} // namespace pdf
