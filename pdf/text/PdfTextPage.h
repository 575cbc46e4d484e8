// One page's recognised text addressed by character index: what lies under a point, the word,
// line or page around a character, caret moves, and the boxes and the text of a range.
//
// The page's characters are numbered in reading order (lines in order, the word parts of each
// line in order). Between two words that a space or a line end separates there is one more
// index, a separator of no character of its own: the caret stops there once, after the word and
// before the space. Words that touch (Chinese characters, "a," before "b") have none, so the end
// of one and the start of the next are one place.
//
// A caret place is an index from 0 (before the first character) to count() (after the last);
// place i stands before index i. A range is the half-open span of caret places [start, end).
//
// Coordinates are the recognised content's: page units, origin at the crop box's lower left.
#pragma once

#include "pdf/text/PdfTextModel.h"

#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pdf {

// Caret places [start, end) of one page's text. An end past the page's last place is taken as
// the page's end, so wholePage() is every character of a page.
struct PdfTextSpan {
    int pageIndex = -1;
    int start = 0;
    int end = 0;
    static PdfTextSpan wholePage(int pageIndex) { return {pageIndex, 0, INT_MAX}; }
    bool isEmpty() const { return end <= start; }
    bool operator==(const PdfTextSpan&) const = default;
};

// What a click selects around a character: 1 click the character, 2 its word, 3 its line, 4 the
// page.
enum class PdfTextUnit { Character, Word, Line, Page };
PdfTextUnit textUnitForClicks(int clickCount);

// Adds the text of one more range to text copied so far, as copying joins ranges: a line break
// between two unless the text already ends with one.
void appendRangeText(std::string& out, const std::string& text);

enum class PdfCaretMove {
    CharBack,    // one place back
    CharForward, // one place forward
    WordPrev,    // to the start of the caret's word, or of the previous word when already there
    WordNext,    // to the start of the next word
    LineUp,      // to the place on the line above nearest the caret's horizontal place
    LineDown,    // the same on the line below
    LineStart,   // to the start of the caret's line
    LineEnd,     // to the end of the caret's line
    PageStart,   // to the start of the page's text
    PageEnd,     // to the end of the page's text
    // To the start of the first page with text, the end of the last: moveTextCaret. Within one
    // page they are PageStart and PageEnd.
    DocumentStart,
    DocumentEnd,
};

// How far from a line or a character a point may lie and still hit it: along the text (x) and
// across it (y), in page units.
constexpr PdfPoint kTextHitTolerance{2, 2};

class PdfTextPage {
public:
    explicit PdfTextPage(std::shared_ptr<const PdfRecognizedContent> content);

    int pageIndex() const { return m_content->pageIndex; }
    const PdfRecognizedContent& content() const { return *m_content; }
    const std::shared_ptr<const PdfRecognizedContent>& sharedContent() const { return m_content; }

    // Characters and separators; the last caret place.
    int count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }
    bool isSeparator(int index) const;
    // The character at an index, null for a separator or an index out of range.
    const PdfTextCharacter* character(int index) const;
    // The line (index into content().lines) of an index; count() belongs to the last line.
    int lineOf(int index) const;

    // Hit test: the character under a point (the one whose box holds it, else the nearest one of
    // the line found within the tolerance); -1 when no line is near.
    int characterAt(PdfPoint point, PdfPoint tolerance = kTextHitTolerance) const;
    // True when a point lies past the middle of a character, along its text direction.
    bool inSecondHalf(int character, PdfPoint point) const;
    // The caret place nearest a point: before the character under it, or after it when the point
    // lies in its second half; -1 when no character is near.
    int caretAt(PdfPoint point, PdfPoint tolerance = kTextHitTolerance) const;

    // The character, word, line or page around a character (the word of a separator is the one
    // before it). Empty when the index is out of range.
    PdfTextSpan unitAt(int index, PdfTextUnit unit) const;
    PdfTextSpan snap(int index, int clickCount) const { return unitAt(index, textUnitForClicks(clickCount)); }

    // The caret moved within this page; none when the move leaves the page (forward past its
    // end, back before its start, a line up from the first line or down from the last).
    std::optional<int> moveCaret(int caret, PdfCaretMove move) const;
    // The horizontal place of a caret (the left side of the character after it, or the right
    // side of the one before at a word's end), and the caret place on a line nearest to such a
    // place. Both use the characters' upright boxes.
    double caretX(int caret) const;
    int caretOnLine(int line, double x) const;
    // The caret drawn at a place: one unit wide, the height of its character; empty without text.
    PdfRectangle caretBox(int caret) const;

    // The boxes to paint for a range: one per line it touches, around the selected characters of
    // that line, at the line's angle.
    std::vector<PdfOrientedRect> boxes(const PdfTextSpan& span) const;
    // The text a copy of the range gives (UTF-8): each line's selected characters, a space after
    // each word, a line break between lines.
    std::string text(const PdfTextSpan& span) const;
    // Ranges of the page joined as copying joins them: a line break between two.
    std::string text(const std::vector<PdfTextSpan>& spans) const;
    // The text inside a rectangle: for each line whose box meets it, in reading order, the span
    // from the first to the last of its characters whose boxes meet it.
    std::vector<PdfTextSpan> spansInRect(const PdfRectangle& rect) const;
    // True when a range holds at least one character (not only separators).
    bool hasCharacters(const PdfTextSpan& span) const;
    // The whole page as a span with explicit ends.
    PdfTextSpan all() const { return {pageIndex(), 0, count()}; }
    // A span clamped to the page's caret places.
    PdfTextSpan clamped(const PdfTextSpan& span) const;

    // Word positions (word index and offset across the word's parts) and indexes.
    // The caret place a position names: before its character, or after the word for an offset
    // at or past the word's length or negative. Words before the first or after the last give the
    // page's ends.
    int caretIndex(const PdfPageTextPosition& position) const;
    // The character a position names, the offset clamped into its word (a negative offset names
    // the word's last character).
    int characterIndex(const PdfPageTextPosition& position) const;
    // The position of a caret place: its character's, or the word's end for a separator and for
    // count().
    PdfPageTextPosition position(int caret) const;
    // The place right after a character, named from its own word (offset + 1).
    PdfPageTextPosition positionAfter(int character) const;

private:
    struct Item {
        int part = -1;     // index into content().parts
        int character = 0; // index into the part's characters; the part's count for a separator
        int line = -1;     // index into content().lines
        int word = -1;     // index into content().words
        int offset = 0;    // within the word, across its parts; the word's length for a separator
        bool separator = false;
    };

    int clampCaret(int caret) const;
    // The character that decides a caret's place: the one after it, else the one before.
    int caretCharacter(int caret, bool& after) const;
    int wordStartBefore(int caret) const; // the start of the word the caret stands in or after
    int lineStart(int line) const;
    int lineEnd(int line) const;

    std::shared_ptr<const PdfRecognizedContent> m_content;
    std::vector<Item> m_items;
    std::vector<int> m_partFirst; // part -> index of its first character
    std::vector<int> m_lineFirst; // line -> index of its first item, plus count() at the end
};

} // namespace pdf
