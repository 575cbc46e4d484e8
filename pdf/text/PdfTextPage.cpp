/*
 * Builds a flat, reading-order index over a page's recognised content, and answers hit tests,
 * caret moves, range boxes and copied text from it. The constructor walks the lines and then their
 * parts. It gives each character an Item that records its part, its character within the part, its
 * line, its word and its offset in the word, and adds a separator Item after a part whose word
 * ended. m_partFirst and m_lineFirst map parts and lines to their first index. Every later method
 * reads only these tables and the shared content.
 */
#include "pdf/text/PdfTextPage.h"

#include "pdf/base/PdfUtils.h"
#include "pdf/text/PdfTextRanges.h"

#include <algorithm>
#include <cmath>

namespace pdf {

// Counts of zero or below give Character; four and more give Page.
PdfTextUnit textUnitForClicks(int clickCount) {
    if (clickCount <= 1) return PdfTextUnit::Character;
    if (clickCount == 2) return PdfTextUnit::Word;
    if (clickCount == 3) return PdfTextUnit::Line;
    return PdfTextUnit::Page;
}

// Example: "abc" plus "def" gives "abc\ndef"; "abc\n" plus "def" gives "abc\ndef"; an empty out
// gets no leading break.
void appendRangeText(std::string& out, const std::string& text) {
    if (!out.empty() && out.back() != '\n') out.push_back('\n');
    out += text;
}

PdfTextPage::PdfTextPage(std::shared_ptr<const PdfRecognizedContent> content)
    : m_content(std::move(content)) {
    // Null content becomes empty content, so pageIndex() and content() can always dereference it;
    // such a page has count() 0.
    if (!m_content) m_content = std::make_shared<const PdfRecognizedContent>();
    const PdfRecognizedContent& c = *m_content;
    // -1 marks a part that no line lists or that has no characters; caretIndex skips such parts.
    m_partFirst.assign(c.parts.size(), -1);
    m_lineFirst.reserve(c.lines.size() + 1);
    for (size_t l = 0; l < c.lines.size(); ++l) {
        // Taken before the line's parts are added, so a line that adds nothing starts where the
        // next one does and its range is empty.
        m_lineFirst.push_back(count());
        for (int partIndex : c.lines[l].parts) {
            if (partIndex < 0 || size_t(partIndex) >= c.parts.size()) continue;
            const PdfTextWordPart& part = c.parts[size_t(partIndex)];
            // A part listed by two lines is indexed only the first time, which keeps each part's
            // characters at one place.
            if (part.characters.empty() || m_partFirst[size_t(partIndex)] >= 0) continue;
            m_partFirst[size_t(partIndex)] = count();
            const int partCount = int(part.characters.size());
            // Offsets run across the word: a part on a later line with wrapOffset 4 gives its
            // characters offsets 4, 5, 6 and so on.
            for (int k = 0; k < partCount; ++k)
                m_items.push_back({partIndex, k, int(l), part.wordIndex, part.wrapOffset + k, false});
            // The separator carries the part's character count and the offset one past the part's
            // last character, so position() of a separator names the word's end.
            if (part.wordEnded)
                m_items.push_back(
                    {partIndex, partCount, int(l), part.wordIndex, part.wrapOffset + partCount, true});
        }
    }
    // Nothing follows the page's last word: no separator after it.
    if (!m_items.empty() && m_items.back().separator) m_items.pop_back();
    // Sentinel: with lines+1 entries, line l owns the indices from m_lineFirst[l] up to
    // m_lineFirst[l+1].
    m_lineFirst.push_back(count());
}

bool PdfTextPage::isSeparator(int index) const {
    return index >= 0 && index < count() && m_items[size_t(index)].separator;
}

const PdfTextCharacter* PdfTextPage::character(int index) const {
    if (index < 0 || index >= count()) return nullptr;
    const Item& item = m_items[size_t(index)];
    if (item.separator) return nullptr;
    return &m_content->parts[size_t(item.part)].characters[size_t(item.character)];
}

int PdfTextPage::lineOf(int index) const {
    if (m_items.empty()) return -1;
    // Clamping makes count() and anything above fall on the last item's line; an empty page gives
    // -1.
    return m_items[size_t(std::clamp(index, 0, count() - 1))].line;
}

int PdfTextPage::clampCaret(int caret) const {
    return std::clamp(caret, 0, count());
}

PdfTextSpan PdfTextPage::clamped(const PdfTextSpan& span) const {
    const int start = clampCaret(span.start);
    // The end never falls below the start, so a reversed span becomes empty: {p, 5, 3} gives {p,
    // 5, 5}.
    return {pageIndex(), start, std::max(start, clampCaret(span.end))};
}

// Hit testing

int PdfTextPage::characterAt(PdfPoint point, PdfPoint tolerance) const {
    const int line = findLine(*m_content, point, tolerance);
    if (line < 0 || size_t(line) + 1 >= m_lineFirst.size()) return -1;
    const double angle = m_content->lines[size_t(line)].bounds.angle;
    // Only the distance along the line counts. Both the point and each glyph origin are turned
    // back by the line's angle, and their x values are compared.
    const double px = rotatePoint(point, -angle).x;
    double best = INFINITY;
    int found = -1;
    for (int i = m_lineFirst[size_t(line)]; i < m_lineFirst[size_t(line) + 1]; ++i) {
        const PdfTextCharacter* ch = character(i);
        if (!ch) continue;
        const double x0 = rotatePoint(ch->baseLineLocation, -angle).x, x1 = x0 + ch->bounds.width;
        // Zero inside the character's run from its origin to origin plus width, else the gap to
        // the nearer side. Example: runs [0,5] and [5,10] with the point at 12 give 7 and 2, so
        // the second character wins.
        const double d = px < x0 ? x0 - px : px > x1 ? px - x1 : 0;
        // A strict comparison keeps the earlier character on a tie; separators were skipped above.
        if (d < best) best = d, found = i;
    }
    return found;
}

bool PdfTextPage::inSecondHalf(int index, PdfPoint point) const {
    const PdfTextCharacter* ch = character(index);
    if (!ch) return false;
    PdfPoint corners[4];
    ch->bounds.corners(corners);
    // Corners 0 and 2 are opposite, so their midpoint is the box's centre.
    const double cx = (corners[0].x + corners[2].x) / 2, cy = (corners[0].y + corners[2].y) / 2;
    const double angle = ch->bounds.angle;
    // Projects the offset from the centre onto the text direction (cos, sin). Example: angle 0
    // with the centre at x 12 and the point at 13 gives 1, which lies past the middle.
    return (point.x - cx) * std::cos(angle) + (point.y - cy) * std::sin(angle) > 0;
}

int PdfTextPage::caretAt(PdfPoint point, PdfPoint tolerance) const {
    const int index = characterAt(point, tolerance);
    if (index < 0) return -1;
    // Example: a point in the right half of character 7 gives caret place 8.
    return inSecondHalf(index, point) ? index + 1 : index;
}

// Units

int PdfTextPage::lineStart(int line) const {
    return m_lineFirst[size_t(line)];
}

int PdfTextPage::lineEnd(int line) const {
    // After the line's last character: a separator that ends the line stays outside.
    int end = m_lineFirst[size_t(line) + 1];
    // The guard keeps an empty line's end at its start.
    if (end > lineStart(line) && m_items[size_t(end - 1)].separator) --end;
    return end;
}

PdfTextSpan PdfTextPage::unitAt(int index, PdfTextUnit unit) const {
    if (index < 0 || index >= count()) return {pageIndex(), 0, 0};
    const Item& item = m_items[size_t(index)];
    switch (unit) {
    case PdfTextUnit::Character:
        return {pageIndex(), index, index + 1};
    case PdfTextUnit::Word:
        // The word span runs from offset 0 to the place after the word's last part, so a wrapped
        // word covers its indices on both lines. A separator's item.word is the word before it.
        return {pageIndex(), caretIndex({item.word, 0}), caretIndex({item.word, -1})};
    case PdfTextUnit::Line:
        return {pageIndex(), lineStart(item.line), lineEnd(item.line)};
    case PdfTextUnit::Page:
        return all();
    }
    return {pageIndex(), 0, 0};
}

// Caret

int PdfTextPage::caretCharacter(int caret, bool& after) const {
    caret = clampCaret(caret);
    after = false;
    // Example: with items a(0) b(1) separator(2) c(3), caret 3 gives c, not after; caret 2 gives
    // b, after; caret count() gives the last item.
    if (caret < count() && !m_items[size_t(caret)].separator) return caret;
    after = true;
    // A separator always follows a character, and the page ends with one.
    return caret - 1;
}

double PdfTextPage::caretX(int caret) const {
    bool after = false;
    // On an empty page caretCharacter returns -1, character() yields null and the result is 0.
    const PdfTextCharacter* ch = character(caretCharacter(caret, after));
    if (!ch) return 0;
    const PdfRectangle box = ch->bounds.boundingBox();
    return after ? box.right : box.left;
}

int PdfTextPage::caretOnLine(int line, double x) const {
    // A line out of range gives place 0. A line without characters keeps best at its start.
    if (line < 0 || size_t(line) + 1 >= m_lineFirst.size()) return clampCaret(0);
    int best = lineStart(line);
    double bestDistance = INFINITY;
    for (int i = lineStart(line); i < m_lineFirst[size_t(line) + 1]; ++i) {
        const PdfTextCharacter* ch = character(i);
        if (!ch) continue;
        const PdfRectangle box = ch->bounds.boundingBox();
        // Side 0 tests the left edge, which gives place i; side 1 tests the right edge, which
        // gives place i+1. Example: box [10,14] with x at 13 gives distances 3 and 1, so the
        // result is i+1.
        for (int side = 0; side < 2; ++side) {
            const double distance = std::abs((side == 0 ? box.left : box.right) - x);
            if (distance < bestDistance) bestDistance = distance, best = i + side;
        }
    }
    return best;
}

PdfRectangle PdfTextPage::caretBox(int caret) const {
    bool after = false;
    const PdfTextCharacter* ch = character(caretCharacter(caret, after));
    if (!ch) return {};
    const PdfRectangle box = ch->bounds.boundingBox();
    const float x = after ? box.right : box.left;
    // One unit wide from the edge chosen by caretCharacter, spanning the character's upright box
    // from bottom to top.
    return {x, box.bottom, x + 1, box.top};
}

int PdfTextPage::wordStartBefore(int caret) const {
    // Starts at count()-1 at most, so a caret at the page end looks at the last item. On an empty
    // page this is -1, the loop does not run, and max returns 0.
    int i = std::min(clampCaret(caret), count() - 1);
    // Offsets count across a word's parts, so a part on a later line never has offset 0. The walk
    // crosses back over the line break to the word's first part.
    while (i > 0 && (m_items[size_t(i)].separator || m_items[size_t(i)].offset != 0))
        --i;
    return std::max(i, 0);
}

std::optional<int> PdfTextPage::moveCaret(int caret, PdfCaretMove move) const {
    if (m_items.empty()) return std::nullopt;
    const int at = clampCaret(caret);
    const int end = count();
    // Only a character with offset 0 starts a word, so the continuation of a wrapped word is not a
    // stop.
    auto wordStart = [this](int i) {
        return !m_items[size_t(i)].separator && m_items[size_t(i)].offset == 0;
    };
    switch (move) {
    case PdfCaretMove::CharForward:
        if (at < end) return at + 1;
        return std::nullopt;
    case PdfCaretMove::CharBack:
        if (at > 0) return at - 1;
        return std::nullopt;
    case PdfCaretMove::WordNext:
        // The search starts after the caret, so a caret already at a word start moves on to the
        // next word.
        for (int i = at + 1; i < end; ++i)
            if (wordStart(i)) return i;
        return std::nullopt;
    case PdfCaretMove::WordPrev: {
        // Example: a caret on the separator after "ab" (items a, b, separator) walks back to a and
        // moves there. Only when the caret already stands at a word start does the search go on to
        // earlier words.
        const int start = wordStartBefore(at);
        if (start < at) return start;
        for (int i = at - 1; i >= 0; --i)
            if (wordStart(i)) return i;
        return std::nullopt;
    }
    case PdfCaretMove::LineStart:
        return lineStart(lineOf(at));
    case PdfCaretMove::LineEnd:
        return lineEnd(lineOf(at));
    case PdfCaretMove::LineUp:
    case PdfCaretMove::LineDown: {
        const int line = lineOf(at) + (move == PdfCaretMove::LineDown ? 1 : -1);
        if (line < 0 || size_t(line) + 1 >= m_lineFirst.size()) return std::nullopt;
        // Keeps the horizontal place: the caret's x on its own line picks the nearest place on the
        // target line.
        return caretOnLine(line, caretX(at));
    }
    case PdfCaretMove::PageStart:
    case PdfCaretMove::DocumentStart:
        return 0;
    case PdfCaretMove::PageEnd:
    case PdfCaretMove::DocumentEnd:
        return end;
    }
    return std::nullopt;
}

// Ranges

std::vector<PdfOrientedRect> PdfTextPage::boxes(const PdfTextSpan& range) const {
    // Walks the span one line at a time and builds one box per line. Along the line it spans from
    // the smallest glyph origin to the largest origin plus width, in the line's turned frame.
    // Across the line it spans the tops and heights of the parts touched, not of single
    // characters. Example at angle 0: characters at x 10 and 15, each 5 wide, give left 10 and
    // width 10.
    std::vector<PdfOrientedRect> out;
    const PdfTextSpan span = clamped(range);
    for (int i = span.start; i < span.end;) {
        const int line = m_items[size_t(i)].line;
        const double angle = m_content->lines[size_t(line)].bounds.angle;
        double x0 = INFINITY, x1 = -INFINITY, top = -INFINITY, bottom = INFINITY;
        int lastPart = -1;
        for (; i < span.end && m_items[size_t(i)].line == line; ++i) {
            const Item& item = m_items[size_t(i)];
            if (item.separator) continue;
            const PdfTextWordPart& part = m_content->parts[size_t(item.part)];
            const PdfTextCharacter& ch = part.characters[size_t(item.character)];
            const double x = rotatePoint(ch.baseLineLocation, -angle).x;
            x0 = std::min(x0, x), x1 = std::max(x1, x + double(ch.bounds.width));
            // Each part is measured once for each run of its characters inside this line piece.
            if (item.part != lastPart) {
                // The vertical extent of each part the line piece touches, in the line's frame.
                const double partTop = rotatePoint({part.bounds.left, part.bounds.top}, -angle).y;
                top = std::max(top, partTop), bottom = std::min(bottom, partTop - double(part.bounds.height));
                lastPart = item.part;
            }
        }
        // A piece of separators only leaves x0 at infinity and x1 at minus infinity, so it adds no
        // box. i has already moved past the piece, so the outer loop still ends.
        if (!(x1 >= x0) || !(top >= bottom)) continue;
        // The top-left corner goes back to page coordinates; the values that follow are in
        // PdfOrientedRect field order: angle, height, left, top, width.
        const PdfPoint corner = rotatePoint({x0, top}, angle);
        out.push_back({float(angle), float(top - bottom), float(corner.x), float(corner.y), float(x1 - x0)});
    }
    return out;
}

std::string PdfTextPage::text(const PdfTextSpan& range) const {
    // Gathers each run of selected characters from one part as the range [from, to) and asks
    // partText for it. A space follows the run only when the run reaches the part's end and the
    // part ended its word.
    const PdfTextSpan span = clamped(range);
    std::u32string out;
    bool firstLine = true;
    for (int i = span.start; i < span.end;) {
        const int line = m_items[size_t(i)].line;
        std::u32string text;
        bool any = false;
        while (i < span.end && m_items[size_t(i)].line == line) {
            const Item& item = m_items[size_t(i)];
            if (item.separator) {
                ++i;
                continue;
            }
            // The selected characters of this part: [from, to).
            const PdfTextWordPart& part = m_content->parts[size_t(item.part)];
            const int from = item.character;
            int to = from;
            // This loop also advances i past the run, so the outer loop never reads it again.
            for (; i < span.end && !m_items[size_t(i)].separator && m_items[size_t(i)].part == item.part; ++i)
                ++to;
            text += partText(part, from, to);
            // Example: parts "ab" (word ended) and "cd" fully selected give "ab cd"; selecting
            // only "a" gives "a" with no space.
            if (part.wordEnded && to == int(part.characters.size())) text.push_back(U' ');
            any = true;
        }
        // A line piece of separators only adds no line, and so no empty line break; i has already
        // moved on.
        if (!any) continue;
        while (!text.empty() && text.back() == U' ')
            text.pop_back();
        if (!firstLine) out.push_back(U'\n');
        out += text;
        firstLine = false;
    }
    return PdfUtils::utf32ToUtf8(out);
}

std::string PdfTextPage::text(const std::vector<PdfTextSpan>& spans) const {
    std::string out;
    for (const PdfTextSpan& span : spans)
        if (hasCharacters(span)) appendRangeText(out, text(span));
    return out;
}

bool PdfTextPage::hasCharacters(const PdfTextSpan& range) const {
    const PdfTextSpan span = clamped(range);
    for (int i = span.start; i < span.end; ++i)
        if (!m_items[size_t(i)].separator) return true;
    return false;
}

std::vector<PdfTextSpan> PdfTextPage::spansInRect(const PdfRectangle& rect) const {
    std::vector<PdfTextSpan> spans;
    // Normalizing makes the rectangle's corner order irrelevant; an empty area meets nothing.
    const PdfRectangle area = rect.normalized();
    if (area.isEmpty()) return spans;
    // A strict test: boxes that only touch the area at an edge do not meet it.
    auto meets = [&area](const PdfRectangle& box) {
        return box.left < area.right && box.right > area.left && box.bottom < area.top &&
               box.top > area.bottom;
    };
    for (size_t line = 0; line + 1 < m_lineFirst.size(); ++line) {
        // The line's box is tested first, which skips whole lines before their characters are
        // checked.
        if (!meets(m_content->lines[line].bounds.boundingBox())) continue;
        int first = -1, last = -1;
        for (int i = m_lineFirst[line]; i < m_lineFirst[line + 1]; ++i) {
            const PdfTextCharacter* ch = character(i);
            if (!ch || !meets(ch->bounds.boundingBox())) continue;
            if (first < 0) first = i;
            last = i;
        }
        // The span runs from the first to the last meeting character, including every index
        // between them, even characters whose boxes miss the area.
        if (first >= 0) spans.push_back({pageIndex(), first, last + 1});
    }
    return spans;
}

// Word positions

int PdfTextPage::caretIndex(const PdfPageTextPosition& position) const {
    // Worked example: a word of 7 characters split into parts of 4 and 3 (wrapOffsets 0 and 4).
    // Offset 5 gives local 1 in the second part, so the result is that part's first index + 1;
    // offset -1 or 7 gives that first index + 3, the place after the word.
    const auto& words = m_content->words;
    if (m_items.empty() || position.wordIndex < 0) return 0;
    if (size_t(position.wordIndex) >= words.size()) return count();
    const PdfTextWord& word = words[size_t(position.wordIndex)];
    const int length = int(word.characterCount);
    for (size_t k = 0; k < word.parts.size(); ++k) {
        const int partIndex = word.parts[k];
        if (partIndex < 0 || size_t(partIndex) >= m_partFirst.size() || m_partFirst[size_t(partIndex)] < 0)
            continue;
        const PdfTextWordPart& part = m_content->parts[size_t(partIndex)];
        const int local = position.offset - part.wrapOffset;
        const int partCount = int(part.characters.size());
        const bool last = k + 1 == word.parts.size();
        // An offset picks the part whose range from wrapOffset up to wrapOffset plus its character
        // count holds it.
        if (position.offset >= 0 && position.offset < length && local >= 0 && local < partCount)
            return m_partFirst[size_t(partIndex)] + local;
        // After the word: the place after its last part's last character.
        if (last && (position.offset < 0 || position.offset >= length))
            return m_partFirst[size_t(partIndex)] + partCount;
    }
    return count();
}

int PdfTextPage::characterIndex(const PdfPageTextPosition& position) const {
    const auto& words = m_content->words;
    if (m_items.empty() || words.empty()) return -1;
    // Clamps the word into range and the offset to the last character: a word of length 5 with
    // offset 9 or -1 names offset 4.
    const int word = std::clamp(position.wordIndex, 0, int(words.size()) - 1);
    const int length = int(words[size_t(word)].characterCount);
    const int offset =
        position.offset < 0 ? length - 1 : std::clamp(position.offset, 0, std::max(0, length - 1));
    // The final clamp keeps the result a valid item index on a non-empty page.
    return std::clamp(caretIndex({word, offset}), 0, count() - 1);
}

PdfPageTextPosition PdfTextPage::position(int caret) const {
    if (m_items.empty()) return {};
    caret = clampCaret(caret);
    // The constructor drops a trailing separator, so the last item is a character and
    // positionAfter gives its word's end.
    if (caret == count()) return positionAfter(caret - 1);
    const Item& item = m_items[size_t(caret)];
    return {item.word, item.offset};
}

PdfPageTextPosition PdfTextPage::positionAfter(int index) const {
    if (m_items.empty()) return {};
    const Item& item = m_items[size_t(std::clamp(index, 0, count() - 1))];
    // A character names the place after it (offset 3 gives offset 4); a separator already holds
    // the word-end offset and keeps it.
    return {item.word, item.separator ? item.offset : item.offset + 1};
}

} // namespace pdf
