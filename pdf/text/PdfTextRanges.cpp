#include "pdf/text/PdfTextRanges.h"

#include "pdf/base/PdfUtils.h"
#include "pdf/text/PdfBiDiStringBuilder.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace pdf {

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

std::string rangesText(const std::vector<const PdfRecognizedContent*>& contents,
                       const std::vector<PdfPageTextRange>& ranges) {
    std::u32string out;
    for (size_t i = 0; i < ranges.size() && i < contents.size(); ++i) {
        if (!contents[i]) continue;
        std::u32string t = rangeText(*contents[i], ranges[i]);
        if (i > 0 && !out.empty() && out.back() != U'\n') out.push_back(U'\n');
        out += t;
    }
    return PdfUtils::utf32ToUtf8(out);
}

std::vector<PdfOrientedRect> rangeRects(const PdfRecognizedContent& content, const PdfPageTextRange& range) {
    std::vector<PdfOrientedRect> rects;
    for (const PdfTextLine& line : content.lines) {
        for (int index : line.parts) {
            const PdfTextWordPart& p = content.parts[size_t(index)];
            int from, to;
            if (!selectedCharacters(p, range, from, to)) continue;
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

std::vector<PdfPageTextRange> rectRanges(const PdfRecognizedContent& content, const PdfRectangle& rect) {
    std::vector<PdfPageTextRange> ranges;
    const PdfRectangle area = rect.normalized();
    if (area.isEmpty()) return ranges;
    auto meets = [&area](const PdfRectangle& box) {
        return box.left < area.right && box.right > area.left && box.bottom < area.top &&
               box.top > area.bottom;
    };
    for (const PdfTextLine& line : content.lines) {
        if (!meets(line.bounds.boundingBox())) continue;
        bool found = false;
        PdfPageTextRange range;
        range.pageIndex = content.pageIndex;
        for (int index : line.parts) {
            const PdfTextWordPart& part = content.parts[size_t(index)];
            for (size_t c = 0; c < part.characters.size(); ++c) {
                if (!meets(part.characters[c].bounds.boundingBox())) continue;
                const PdfPageTextPosition position{part.wordIndex, part.wrapOffset + int(c)};
                if (!found) range.startPosition = position;
                range.endPosition = position;
                found = true;
            }
        }
        if (found) ranges.push_back(range);
    }
    return ranges;
}

PdfPageTextRange wholePageRange(const PdfRecognizedContent& content) {
    PdfPageTextRange r;
    r.pageIndex = content.pageIndex;
    r.startPosition = {0, 0};
    r.endPosition = {std::max(0, int(content.words.size()) - 1), -1};
    return r;
}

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

bool findTextPosition(const PdfRecognizedContent& content, PdfPoint point, PdfPageTextPosition& position,
                      PdfPoint expansion) {
    int lineIndex = findLine(content, point, expansion);
    if (lineIndex < 0) return false;
    const PdfTextLine& line = content.lines[size_t(lineIndex)];
    double angle = line.bounds.angle;
    double px = rotatePoint(point, -angle).x;
    double best = INFINITY;
    bool found = false;
    for (int index : line.parts) {
        const PdfTextWordPart& p = content.parts[size_t(index)];
        for (size_t i = 0; i < p.characters.size(); ++i) {
            const PdfTextCharacter& ch = p.characters[i];
            double x0 = rotatePoint(ch.baseLineLocation, -angle).x, x1 = x0 + ch.bounds.width;
            double d = px < x0 ? x0 - px : px > x1 ? px - x1 : 0;
            if (d < best) {
                best = d;
                position = {p.wordIndex, p.wrapOffset + int(i)};
                found = true;
            }
        }
    }
    return found;
}

PdfPageTextRange wordRangeAt(const PdfRecognizedContent& content, PdfPageTextPosition position) {
    PdfPageTextRange r;
    r.pageIndex = content.pageIndex;
    r.startPosition = {position.wordIndex, 0};
    r.endPosition = {position.wordIndex, -1};
    return r;
}

PdfPageTextRange lineRangeAt(const PdfRecognizedContent& content, PdfPageTextPosition position) {
    PdfPageTextRange r = wordRangeAt(content, position);
    for (const PdfTextLine& line : content.lines) {
        int lo = INT_MAX, hi = -1;
        bool has = false;
        for (int index : line.parts) {
            int w = content.parts[size_t(index)].wordIndex;
            lo = std::min(lo, w), hi = std::max(hi, w);
            has = has || w == position.wordIndex;
        }
        if (has) {
            r.startPosition = {lo, 0};
            r.endPosition = {hi, -1};
            break;
        }
    }
    return r;
}

} // namespace pdf
