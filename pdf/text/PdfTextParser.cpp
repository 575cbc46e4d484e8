/*
 * Turns the glyph runs collected by addRun into the word parts, words and lines of a
 * PdfRecognizedContent. addRun converts each run into a Block of page-space characters with its
 * own space thresholds. parse() then drives a ParserState cursor over every character of every
 * block in insertion order, and LineBuilder pulls words from it. At each step the cursor records
 * whether the new character starts a line, follows a space or separator, or is CJK; LineBuilder
 * cuts parts at those points, joins hyphenated parts into one word, drops overprinted duplicates
 * and closes a line whenever the cursor reports a line start. Word indices are handed out only
 * when a line closes, and finishWords builds the words from them at the end.
 */
#include "pdf/text/PdfTextParser.h"

#include "pdf/text/PdfBiDiStringBuilder.h"
#include "pdf/text/PdfTextUtils.h"
#include "pdf/text/unicode/PdfUnicodeText.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace pdf {

namespace tu = textutils;

namespace {

// Characters beyond this many on a page are not recognised (a hostile page can show millions).
constexpr size_t kMaxCharacters = 4'000'000;

// Euclidean length; addRun uses it on (a, b) and (c, d) of the run matrix to get the horizontal
// and vertical scale.
double lengthOf(double x, double y) {
    return std::sqrt(x * x + y * y);
}

bool finite(PdfPoint p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Used on the last character before a new line to decide whether that line ends in a wrap symbol
// (tu::isWrapSymbol).
bool containsWrapSymbol(const std::u32string& text) {
    for (char32_t c : text)
        if (tu::isWrapSymbol(c)) return true;
    return false;
}

// Characters that make no part of any word: "?", a space, a tab (and other white space), text
// that is empty or only control characters.
bool isSkipped(const std::u32string& text) {
    if (text.empty()) return true;
    if (text.size() == 1 && (text[0] == '?' || text[0] < 0x20)) return true;
    for (char32_t c : text)
        if (!tu::isWhiteSpace(c)) return false;
    return true;
}

// Horizontal extent of a character in the frame turned by -angle: [x0, x0 + width].
struct Span {
    double x0, x1, y0, y1;
};

// Rotates the baseline point and the box's top-left corner into the frame turned by -angle. x runs
// from the baseline point over the box width, and y runs from top minus height (y0) to top (y1),
// so parts and the right-to-left gap test can compare spans in one frame.
Span spanOf(const PdfTextCharacter& ch, double angle) {
    PdfPoint base = rotatePoint(ch.baseLineLocation, -angle);
    PdfPoint topLeft = rotatePoint({ch.bounds.left, ch.bounds.top}, -angle);
    double bottom = topLeft.y - ch.bounds.height;
    return {base.x, base.x + ch.bounds.width, bottom, bottom + ch.bounds.height};
}

// The cursor over the characters of all blocks, with what the last step found.
class ParserState {
public:
    // Starts at the first character of the first non-empty block. That character counts as a line
    // start and as following a space, and m_isCJKWord is seeded so the first moveNext gets the
    // right previousWasCJK.
    ParserState(const std::vector<PdfTextParser::Block>& blocks, PdfRectangle pageBox)
        : m_blocks(blocks), m_pageBox(pageBox) {
        while (m_block < m_blocks.size() && m_blocks[m_block].characters.empty())
            ++m_block;
        m_finished = m_block >= m_blocks.size();
        m_isLineStart = m_isSpace = true;
        if (!m_finished) m_isCJKWord = tu::hasCJKMarker(current().text);
    }

    const PdfTextParser::Block& currentBlock() const { return m_blocks[m_block]; }
    const PdfTextCharacter& current() const { return m_blocks[m_block].characters[m_char]; }
    bool finished() const { return m_finished; }
    bool isLineStart() const { return m_isLineStart; }
    bool isSpace() const { return m_isSpace; }
    bool isSeparator() const { return m_isSeparator; }
    bool isCJKWord() const { return m_isCJKWord; }
    bool previousWasCJK() const { return m_previousCJK; }
    bool isWrap() const { return m_isWrap; }
    const PdfRectangle& pageBox() const { return m_pageBox; }

    void clearDistances() { m_distanceSum = 0, m_distanceCount = 0; }
    void resetWordBoundaries() { m_wordLeft = INFINITY, m_wordRight = -INFINITY; }
    void extendWordBoundaries(double left, double right) {
        m_wordLeft = std::min(m_wordLeft, left);
        m_wordRight = std::max(m_wordRight, right);
    }

    // Advances to the next character, skipping empty blocks, and recomputes every flag for the
    // pair (previous, current). At the end it sets finished with isLineStart and isSpace true, so
    // the last word ends and its line is closed. A line start is only possible between blocks,
    // when the block angle changes or baselineBreaks says so. isSeparator looks at the previous
    // character, so a separator stays the last character of its part and the next character begins
    // a new one.
    void moveNext() {
        if (m_finished) return;
        size_t prevBlock = m_block, prevChar = m_char;
        if (m_char + 1 < m_blocks[m_block].characters.size()) {
            ++m_char;
        } else {
            ++m_block;
            m_char = 0;
            while (m_block < m_blocks.size() && m_blocks[m_block].characters.empty())
                ++m_block;
            if (m_block >= m_blocks.size()) {
                m_finished = true;
                m_isLineStart = m_isSpace = true;
                m_isSeparator = m_isWrap = false;
                return;
            }
        }
        const PdfTextParser::Block& pb = m_blocks[prevBlock];
        const PdfTextParser::Block& cb = m_blocks[m_block];
        const PdfTextCharacter& prev = pb.characters[prevChar];
        const PdfTextCharacter& cur = cb.characters[m_char];
        m_isRTL = tu::hasRTLMarker(cur.text) || tu::hasRTLMarker(prev.text);
        m_previousCJK = m_isCJKWord;
        m_isCJKWord = tu::hasCJKMarker(cur.text);
        bool newBlock = prevBlock != m_block;
        // Angles compare with a relative tolerance of 1e-4 of the larger magnitude (at least 1),
        // so float rounding of one angle is not a change.
        double da = std::fabs(double(pb.angle) - cb.angle);
        bool angleChanged =
            da > 0.0001 * std::max({1.0, std::fabs(double(pb.angle)), std::fabs(double(cb.angle))});
        m_isLineStart = newBlock && (angleChanged || baselineBreaks(pb, cb));
        // The order matters: gapIsSpace also updates the running gap mean, so it runs only when
        // neither a line start nor leading white space already decides.
        m_isSpace = m_isLineStart || tu::beginsWithWhiteSpace(cur.text) || gapIsSpace(pb, cb, prev, cur);
        m_isSeparator = tu::beginsWithSeparator(prev.text);
        m_isWrap = false;
        // A wrap needs the previous line to end in a wrap symbol, and the new block's first
        // baseline, in the new block's frame, to lie at or below the previous block's first
        // baseline; a line start that moves upward is not a wrap.
        if (m_isLineStart && containsWrapSymbol(prev.text)) {
            PdfPoint a = rotatePoint(pb.characters[0].baseLineLocation, -cb.angle);
            PdfPoint b = rotatePoint(cb.characters[0].baseLineLocation, -cb.angle);
            m_isWrap = b.y <= a.y;
        }
    }

private:
    // Whether the current block starts a new line after the previous one, from their first
    // characters' baselines; super- and subscripts in a smaller size stay on the line.
    static bool baselineBreaks(const PdfTextParser::Block& pb, const PdfTextParser::Block& cb) {
        const PdfTextCharacter& a = pb.characters[0];
        const PdfTextCharacter& b = cb.characters[0];
        PdfPoint pa = rotatePoint(a.baseLineLocation, -pb.angle);
        PdfPoint pc = rotatePoint(b.baseLineLocation, -cb.angle);
        double ha = a.bounds.height, hb = b.bounds.height;
        double minH = std::min(ha, hb);
        // Baselines closer than 0.3 of the smaller height stay on one line; because the test is
        // negated, a NaN distance also counts as the same line.
        if (!(std::fabs(pa.y - pc.y) > 0.3 * minH)) return false;
        double maxH = std::max(ha, hb);
        // When the heights differ by more than 1.3 times, vertical overlap decides: tops 110 and
        // 108 with heights 10 and 6 give bottoms 100 and 102, and an overlap of 108 - 102 = 6 ≥
        // 0.35 * 6 = 2.1, so the smaller text stays on the line as a super- or subscript.
        if (minH > 0 && maxH > 1.3 * minH) {
            double ta = rotatePoint({a.bounds.left, a.bounds.top}, -pb.angle).y;
            double tb = rotatePoint({b.bounds.left, b.bounds.top}, -cb.angle).y;
            double overlap = std::min(ta, tb) - std::max(ta - ha, tb - hb);
            if (overlap >= 0.35 * minH) return false;
        }
        return true;
    }

    // Decides whether a space lies between prev and cur; w is 0.3 of their mean width. For
    // right-to-left text cur is compared with the whole word built so far
    // (m_wordLeft/m_wordRight): it is a space when cur lies more than w beyond either end, and it
    // is never one before the word has a kept character.
    bool gapIsSpace(const PdfTextParser::Block& pb, const PdfTextParser::Block& cb,
                    const PdfTextCharacter& prev, const PdfTextCharacter& cur) {
        double w = 0.3 * (double(prev.bounds.width) + cur.bounds.width) / 2;
        if (m_isRTL) {
            Span s = spanOf(cur, cb.angle);
            if (!std::isfinite(m_wordLeft)) return false;
            return m_wordLeft - s.x1 > w || s.x0 - m_wordRight > w;
        }
        // For left-to-right text, the blank gap is the advance from prev's baseline point to cur's
        // along the previous block's direction, minus prev's width; it is negative when the text
        // moves back.
        double gap =
            tu::orientedDistance(prev.baseLineLocation, cur.baseLineLocation, pb.angle) - prev.bounds.width;
        if (!std::isfinite(gap)) return true;
        // Within one block the run's maximum space width applies; across blocks, the mean of both
        // minimum widths. The threshold t averages that with w. For a 12-unit font and two 6-unit
        // glyphs, w = 1.8, s = 12/5.5 ≈ 2.18 and t ≈ 1.99, so a gap of 2.5 is a space (1.99 ≤
        // 2.75) and a gap of 1.0 is not.
        double s = &pb == &cb ? pb.maxSpaceWidth : (double(pb.minSpaceWidth) + cb.minSpaceWidth) / 2;
        double t = (w + s) / 2;
        double spacing = pb.charSpacing;
        // A gap within 30% of a non-zero character spacing is taken as that spacing, not as a
        // space.
        bool explainedBySpacing =
            !(std::fabs(spacing) < 0.0001 || std::fabs(gap) < 1e-12 || !(std::fabs(1 - spacing / gap) < 0.3));
        if (explainedBySpacing) return false;
        // A backward jump is a space only when it goes back further than t plus prev's width; a
        // forward gap is one when t ≤ 1.1 * gap. Even then, if the mean of the smaller gaps
        // recorded in this word plus t exceeds the gap, the letters are taken as evenly spread and
        // no space is reported.
        if ((gap < -0.1 && t + prev.bounds.width < std::fabs(gap)) || (gap >= -0.1 && t <= 1.1 * gap)) {
            if (m_distanceCount > 0 && m_distanceSum / m_distanceCount + t > std::fabs(gap)) return false;
            return true;
        }
        // Gaps above 0.1 * w that are not spaces feed that mean; nextWord clears it at the start
        // of each word.
        if (gap > 0.1 * w) {
            m_distanceSum += gap;
            ++m_distanceCount;
        }
        return false;
    }

    // A reference into the parser's blocks, so the state must not outlive them.
    const std::vector<PdfTextParser::Block>& m_blocks;
    PdfRectangle m_pageBox;
    size_t m_block = 0, m_char = 0;
    bool m_finished = false;
    bool m_isLineStart = false, m_isSpace = false, m_isSeparator = false, m_isCJKWord = false;
    bool m_previousCJK = false, m_isRTL = false, m_isWrap = false;
    // Running sum and count of the current word's non-space gaps, read by the gap test.
    double m_distanceSum = 0;
    int m_distanceCount = 0;
    // Horizontal extent of the characters kept so far in the current word, in part frames; only
    // the right-to-left gap test reads it.
    double m_wordLeft = INFINITY, m_wordRight = -INFINITY;
};

// A word part while it is built.
struct PartBuilder {
    std::vector<PdfTextCharacter> characters;
    // Extent of the part in the frame turned by -angle; infinite until a character reaches the
    // span step.
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    double angle = 0;
    bool hasAngle = false;
    // Index of the part's first character within its whole word, set by nextWord.
    int wrapOffset = 0;

    // Skipped characters and characters with non-finite spans are ignored, and the first character
    // that reaches the span step fixes the part's angle. Characters with an empty box, or whose
    // bounding box lies wholly off the page box, still widen minY/maxY. They are not stored,
    // though, and widen neither minX/maxX nor the word boundaries.
    void add(const PdfTextCharacter& ch, ParserState& state) {
        if (isSkipped(ch.text)) return;
        if (!hasAngle) angle = ch.bounds.angle, hasAngle = true;
        Span s = spanOf(ch, angle);
        if (!std::isfinite(s.x0) || !std::isfinite(s.x1) || !std::isfinite(s.y0) || !std::isfinite(s.y1))
            return;
        minY = std::min(minY, s.y0);
        maxY = std::max(maxY, s.y1);
        PdfRectangle bb = ch.bounds.boundingBox();
        const PdfRectangle& page = state.pageBox();
        bool outside =
            bb.right < page.left || bb.left > page.right || bb.top < page.bottom || bb.bottom > page.top;
        if (ch.bounds.isEmpty() || outside) return;
        minX = std::min(minX, s.x0);
        maxX = std::max(maxX, s.x1);
        state.extendWordBoundaries(s.x0, s.x1);
        characters.push_back(ch);
    }

    // Moves the characters out and builds the part box by rotating the top-left corner (minX,
    // maxY) back by angle, with height maxY - minY and width maxX - minX. nextWord calls this only
    // after at least one character was stored, so the extents are finite. The text goes through
    // BiDiStringBuilder, not plain concatenation.
    PdfTextWordPart make() {
        PdfTextWordPart part;
        part.characters = std::move(characters);
        characters.clear();
        PdfPoint corner = rotatePoint({minX, maxY}, angle);
        part.bounds = {float(angle), float(maxY - minY), float(corner.x), float(corner.y),
                       float(maxX - minX)};
        part.wrapOffset = wrapOffset;
        BiDiStringBuilder b;
        for (const auto& ch : part.characters)
            b.append(ch.text);
        part.text = b.toString();
        return part;
    }
};

// x of the part's top-left corner in its own rotated frame; closeLine sorts by it, and
// m_lineOffset tracks partEndX.
double partStartX(const PdfTextWordPart& p) {
    return rotatePoint({p.bounds.left, p.bounds.top}, -p.bounds.angle).x;
}

double partEndX(const PdfTextWordPart& p) {
    return partStartX(p) + p.bounds.width;
}

// Two glyph boxes cover each other when they share at least half of the smaller one each way
// (neighbouring glyphs only touch).
bool boxesOverlap(const PdfOrientedRect& a, const PdfOrientedRect& b) {
    PdfRectangle x = a.boundingBox(), y = b.boundingBox();
    double w = std::min(x.right, y.right) - std::max(x.left, y.left);
    double h = std::min(x.top, y.top) - std::max(x.bottom, y.bottom);
    // Two boxes 6 wide that are offset by 2 share a width of 4 > 3 and count as overlapping;
    // neighbours offset by 6 share nothing.
    return w > 0.5 * std::min(x.width(), y.width()) && h > 0.5 * std::min(x.height(), y.height());
}

// Builds words and lines from the state into the content.
class LineBuilder {
public:
    LineBuilder(ParserState& state, PdfRecognizedContent& content) : m_state(state), m_content(content) {}

    // Pulls words until the cursor is finished, closing a line whenever the next character begins
    // a new one; afterwards it closes any line still open and builds the words.
    void populate() {
        while (!m_state.finished()) {
            std::vector<PdfTextWordPart> word = nextWord();
            if (!word.empty() && !isDuplicate(word)) addWord(std::move(word));
            if (m_state.isLineStart() || m_state.finished()) closeLine();
        }
        closeLine();
        finishWords();
    }

private:
    // One word: one part, or several when it is hyphenated across lines. Empty when none of the
    // characters read could be kept.
    std::vector<PdfTextWordPart> nextWord() {
        std::vector<PdfTextWordPart> parts;
        m_state.clearDistances();
        m_state.resetWordBoundaries();
        int wrapOffset = 0;
        while (true) {
            PartBuilder part;
            part.wrapOffset = wrapOffset;
            // Reads characters until the cursor reports a space, a separator, a CJK character or a
            // character right after one, or the end, so each CJK character forms a part of its
            // own. The do-while consumes at least one character per round, so the loop always
            // advances.
            do {
                part.add(m_state.current(), m_state);
                m_state.moveNext();
            } while (!m_state.finished() && !m_state.isSpace() && !m_state.isSeparator() &&
                     !m_state.isCJKWord() && !m_state.previousWasCJK());
            // A part whose characters were all dropped ends the word; parts already made are kept.
            if (part.characters.empty()) break;
            size_t count = part.characters.size();
            PdfTextWordPart made = part.make();
            // A part continues on the next line only when several things hold. The cursor must
            // have crossed a line break after a wrap symbol, and the part must have at least two
            // characters. For a word's first part, it must also start at or after the end of
            // everything already on the current line.
            bool wraps = m_state.isWrap() && !m_state.finished() &&
                         (parts.empty() ? partStartX(made) >= m_lineOffset - 1e-6 : true) && count >= 2;
            made.wordEnded = (m_state.isSpace() || m_state.finished()) && !wraps;
            // wrapOffset counts characters, the symbol included: for "exam-" followed by "ple",
            // the second part gets offset 5.
            wrapOffset += int(count);
            parts.push_back(std::move(made));
            if (!wraps) break;
        }
        m_state.clearDistances();
        return parts;
    }

    // The same text drawn twice over itself (to fake bold) is kept once.
    bool isDuplicate(const std::vector<PdfTextWordPart>& word) {
        // Only single-part words are checked, and only against the last 16 parts with the same
        // text on the current line; a duplicate needs equal character texts whose boxes overlap
        // per boxesOverlap, one by one.
        if (word.size() != 1) return false;
        const PdfTextWordPart& p = word[0];
        auto it = m_lineTexts.find(p.text);
        if (it == m_lineTexts.end()) return false;
        const auto& candidates = it->second;
        size_t from = candidates.size() > 16 ? candidates.size() - 16 : 0;
        for (size_t i = from; i < candidates.size(); ++i) {
            const PdfTextWordPart& q = m_content.parts[size_t(candidates[i])];
            if (q.characters.size() != p.characters.size()) continue;
            bool same = true;
            for (size_t k = 0; k < p.characters.size() && same; ++k)
                same = p.characters[k].text == q.characters[k].text &&
                       boxesOverlap(p.characters[k].bounds, q.characters[k].bounds);
            if (same) return true;
        }
        return false;
    }

    // Appends to content.parts and records the word id; the returned index is the part's position
    // in content.parts, which lines and words refer to.
    int storePart(PdfTextWordPart part, int wordId) {
        int index = int(m_content.parts.size());
        m_content.parts.push_back(std::move(part));
        m_partWord.push_back(wordId);
        return index;
    }

    // m_lineOffset becomes the rightmost part end on the line, which nextWord needs to accept a
    // wrap; m_lineTexts feeds isDuplicate.
    void addToLine(int partIndex) {
        m_line.push_back(partIndex);
        const PdfTextWordPart& p = m_content.parts[size_t(partIndex)];
        m_lineTexts[p.text].push_back(partIndex);
        m_lineOffset = std::max(m_lineOffset, partEndX(p));
    }

    // Each part after the first closes the current line before it is added, so a hyphenated word's
    // continuation opens a new line.
    void addWord(std::vector<PdfTextWordPart> word) {
        int wordId = int(m_wordParts.size());
        m_wordParts.emplace_back();
        for (size_t i = 0; i < word.size(); ++i) {
            int index = storePart(std::move(word[i]), wordId);
            m_wordParts.back().push_back(index);
            if (i > 0) closeLine();
            addToLine(index);
        }
    }

    // A stable sort by start x keeps drawing order for equal starts, and the first sorted part's
    // angle becomes the line angle. Word indices are handed out here, left to right, to each
    // word's first part (wrapOffset 0), so words are numbered in line order, not drawing order.
    // The line box is the union of all part corners in the line frame. Per-line state is reset
    // even when the line is empty.
    void closeLine() {
        if (!m_line.empty()) {
            std::stable_sort(m_line.begin(), m_line.end(), [&](int a, int b) {
                return partStartX(m_content.parts[size_t(a)]) < partStartX(m_content.parts[size_t(b)]);
            });
            PdfTextLine line;
            line.parts = m_line;
            double angle = m_content.parts[size_t(m_line[0])].bounds.angle;
            double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
            for (int index : m_line) {
                const PdfTextWordPart& p = m_content.parts[size_t(index)];
                // First parts of words get their page-wide index in reading order.
                if (p.wrapOffset == 0) {
                    int wordId = m_partWord[size_t(index)];
                    m_wordIndex[size_t(wordId)] = m_nextIndex++;
                }
                PdfPoint c[4];
                p.bounds.corners(c);
                for (auto& q : c) {
                    PdfPoint r = rotatePoint(q, -angle);
                    x0 = std::min(x0, r.x), x1 = std::max(x1, r.x), y0 = std::min(y0, r.y),
                    y1 = std::max(y1, r.y);
                }
            }
            PdfPoint corner = rotatePoint({x0, y1}, angle);
            line.bounds = {float(angle), float(y1 - y0), float(corner.x), float(corner.y), float(x1 - x0)};
            m_content.lines.push_back(std::move(line));
        }
        m_line.clear();
        m_lineTexts.clear();
        m_lineOffset = 0;
    }

    // Creates one word per assigned index, with its parts in word order. The word's text joins the
    // part texts, dropping the last character of every part except the final one; characterCount
    // sums all part characters, dropped ones included.
    void finishWords() {
        m_content.words.resize(size_t(m_nextIndex));
        for (size_t id = 0; id < m_wordParts.size(); ++id) {
            int index = m_wordIndex[id];
            if (index < 0) continue;
            PdfTextWord& w = m_content.words[size_t(index)];
            w.index = index;
            w.parts = m_wordParts[id];
            for (size_t k = 0; k < w.parts.size(); ++k) {
                PdfTextWordPart& p = m_content.parts[size_t(w.parts[k])];
                p.wordIndex = index;
                w.characterCount += p.characters.size();
                std::u32string t = p.text;
                if (k + 1 < w.parts.size() && !t.empty()) t.pop_back(); // the hyphen
                w.text += t;
            }
        }
    }

    ParserState& m_state;
    PdfRecognizedContent& m_content;
    std::vector<int> m_line;
    std::unordered_map<std::u32string, std::vector<int>> m_lineTexts;
    double m_lineOffset = 0;
    std::vector<int> m_partWord;               // part -> word id
    std::vector<std::vector<int>> m_wordParts; // word id -> parts
    // Maps word id to page-wide word index; writing past the end grows it and fills with -1.
    struct Index {
        std::vector<int> values;
        int& operator[](size_t i) {
            if (i >= values.size()) values.resize(i + 1, -1);
            return values[i];
        }
    } m_wordIndex;
    int m_nextIndex = 0;
};

} // namespace

PdfTextParser::PdfTextParser(PdfRectangle pageBox) : m_pageBox(pageBox) {}

PdfTextParser::~PdfTextParser() = default;

// Converts a run into a block of page-space characters. hs and vs are the lengths of (a, b) and
// (c, d): vs becomes the font size, and hs sets the space widths (hs/6 and hs/5.5). The character
// limit is checked before the run is added, so the last accepted run may go past it. A run left
// without characters adds nothing.
void PdfTextParser::addRun(const PdfTextRun& run) {
    if (run.glyphs.empty() || !run.runToPage.isFinite()) return;
    if (m_characterCount >= kMaxCharacters) return;
    const PdfMatrix& m = run.runToPage;
    double hs = lengthOf(m.a, m.b), vs = lengthOf(m.c, m.d);
    if (!(hs > 0) || !(vs > 0) || !std::isfinite(hs) || !std::isfinite(vs)) return;
    Block block;
    block.fontSize = float(vs);
    block.charSpacing = std::isfinite(run.charSpacing) ? float(run.charSpacing) : 0.f;
    block.minSpaceWidth = float(hs / 6);
    block.maxSpaceWidth = float(hs / 5.5);
    double angle = std::isfinite(run.angleOverride) ? run.angleOverride : std::atan2(m.b, m.a);
    block.angle = float(angle);
    // An invalid ascent falls back to 1 and an invalid descent to 0, so the top stays at or above
    // the baseline and the bottom at or below it.
    double top = run.ascent, descent = run.descent;
    if (!std::isfinite(top) || top < 0) top = 1;
    if (!std::isfinite(descent) || descent > 0) descent = 0;
    block.characters.reserve(run.glyphs.size());
    for (const PdfTextRunGlyph& g : run.glyphs) {
        // A non-finite or non-positive width becomes 0, giving a zero-width box.
        double w = std::isfinite(g.width) && g.width > 0 ? g.width : 0;
        PdfPoint o = g.origin;
        if (!finite(o)) continue;
        // p0, p1 and p2 are the top-left, top-right and bottom-left corners in page space; the box
        // height is |p2 - p0| and its width |p1 - p0|. With a scale of 12, ascent 0.8, descent
        // -0.2 and width 0.5, the box is 12 high and 6 wide.
        PdfPoint p0 = m.apply(o.x, o.y + top), p1 = m.apply(o.x + w, o.y + top),
                 p2 = m.apply(o.x, o.y + descent);
        PdfTextCharacter ch;
        ch.baseLineLocation = m.apply(o);
        if (!finite(ch.baseLineLocation) || !finite(p0) || !finite(p1) || !finite(p2)) continue;
        ch.bounds = {float(angle), float(lengthOf(p2.x - p0.x, p2.y - p0.y)), float(p0.x), float(p0.y),
                     float(lengthOf(p1.x - p0.x, p1.y - p0.y))};
        ch.fontSize = block.fontSize;
        ch.text = unicode::foldIdeographs(g.text);
        block.characters.push_back(std::move(ch));
    }
    if (block.characters.empty()) return;
    m_characterCount += block.characters.size();
    m_blocks.push_back(std::move(block));
}

// Does nothing without blocks; the state and the builder live only for this call.
void PdfTextParser::parse(PdfRecognizedContent& content) {
    if (m_blocks.empty()) return;
    ParserState state(m_blocks, m_pageBox);
    LineBuilder lines(state, content);
    lines.populate();
}

} // namespace pdf
