// The recognised content of a page: characters with their boxes and Unicode text, grouped into
// word parts, words and lines in reading order, and the images drawn on the page.
//
// Coordinates are page units with the origin at the lower left corner of the crop box, y upwards.
#pragma once

#include "pdf/base/PdfGeometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pdf {

// A rectangle turned by an angle: (left, top) is the corner where the box starts, width runs
// along the direction of the angle and height runs at right angles below it.
struct PdfOrientedRect {
    float angle = 0; // radians, counter-clockwise
    float height = 0;
    float left = 0;
    float top = 0;
    float width = 0;

    // The four corners: top-left, top-right, bottom-right, bottom-left.
    void corners(PdfPoint out[4]) const;
    // The upright box around the corners.
    PdfRectangle boundingBox() const;
    // True when the point lies in the box widened by dx along the angle and dy across it.
    bool contains(PdfPoint p, double dx = 0, double dy = 0) const;
    bool isEmpty() const { return !(width > 0) || !(height > 0); }
};

// Rotates a point about the origin by an angle (radians).
PdfPoint rotatePoint(PdfPoint p, double angle);

struct PdfTextCharacter {
    PdfOrientedRect bounds;
    float fontSize = 0;
    std::u32string text;       // the Unicode text of the glyph (one or more characters)
    PdfPoint baseLineLocation; // the glyph origin on the page
};

struct PdfTextWordPart {
    std::vector<PdfTextCharacter> characters;
    PdfOrientedRect bounds;
    bool wordEnded = false; // a space or the line end follows
    int wordIndex = -1;     // index of its word within the page
    int wrapOffset = 0;     // characters of the word that stand on previous lines
    std::u32string text;    // the characters' texts in reading order
};

struct PdfTextWord {
    std::vector<int> parts; // indices into PdfRecognizedContent::parts; several when hyphenated
    int index = -1;
    std::u32string text; // without the hyphen of a word split across lines
    size_t characterCount = 0;
};

struct PdfTextLine {
    std::vector<int> parts; // indices into PdfRecognizedContent::parts, in reading order
    PdfOrientedRect bounds; // around the parts, at the angle of the first
};

// An image drawn on the page and where it lands.
struct PdfRecognizedImage {
    PdfRectangle bounds;
    int32_t objectNumber = -1; // -1 for inline images
};

// A place in a page's text: a word and a character offset inside it (counted across its parts).
// A negative offset means the end of the word.
struct PdfPageTextPosition {
    int wordIndex = 0;
    int offset = 0;
    bool operator==(const PdfPageTextPosition&) const = default;
};

// Characters of a page from the start position to the end position; the end position's
// character is included, an end offset of -1 includes the whole end word.
struct PdfPageTextRange {
    int pageIndex = 0;
    PdfPageTextPosition startPosition;
    PdfPageTextPosition endPosition;
    bool wholePage = false;
    bool operator==(const PdfPageTextRange&) const = default;
};

class PdfRecognizedContent {
public:
    int pageIndex = 0;
    PdfRectangle cropBox; // the page's crop box in user space (its lower left is our origin)
    std::vector<PdfTextWordPart> parts;
    std::vector<PdfTextWord> words;
    std::vector<PdfTextLine> lines;
    std::vector<PdfRecognizedImage> images;

    // The whole page's text: lines in reading order, each ended by "\n" but the last (UTF-8).
    std::string text() const;
    // Bytes held, roughly (for the document's cache).
    size_t memoryUse() const;
};

} // namespace pdf
