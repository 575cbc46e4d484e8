// Groups the strings shown on a page into word parts, words and lines.
//
// The recogniser hands over each shown string as a run of glyphs (addRun); parse() then walks all
// characters in drawing order and decides, character by character, where a new line starts
// (baseline test between strings), where a space falls (gap test), where a word ends (spaces,
// punctuation, CJK characters) and where a word continues on the next line (hyphenation).
#pragma once

#include "pdf/base/PdfGeometry.h"
#include "pdf/text/PdfTextModel.h"

#include <limits>
#include <string>
#include <vector>

namespace pdf {

// One glyph of a shown string, in run space: the text space of a size-1 font with the horizontal
// scaling applied, so that the glyph box spans x from origin to origin + width.
struct PdfTextRunGlyph {
    std::u32string text;
    PdfPoint origin;
    double width = 0;
};

// One shown string.
struct PdfTextRun {
    PdfMatrix runToPage;    // run space -> page space (origin at the crop box's lower left)
    double ascent = 0.8;    // top of the glyph boxes in run space
    double descent = -0.2;  // bottom of the glyph boxes in run space (negative: below the baseline)
    double charSpacing = 0; // the character spacing in page units
    double angleOverride = std::numeric_limits<double>::quiet_NaN(); // Type 3: the glyph matrix's angle
    std::vector<PdfTextRunGlyph> glyphs;
};

class PdfTextParser {
public:
    // pageBox: the crop box in page space ((0, 0) to (width, height)).
    explicit PdfTextParser(PdfRectangle pageBox);
    ~PdfTextParser();

    // Adds a shown string; strings without glyphs or with a degenerate matrix are ignored.
    void addRun(const PdfTextRun& run);
    // Builds the lines, words and parts into content (appending).
    void parse(PdfRecognizedContent& content);
    size_t characterCount() const { return m_characterCount; }

    struct Block {
        std::vector<PdfTextCharacter> characters;
        float fontSize = 0;
        float charSpacing = 0;
        float minSpaceWidth = 0;
        float maxSpaceWidth = 0;
        float angle = 0;
    };

private:
    PdfRectangle m_pageBox;
    std::vector<Block> m_blocks;
    size_t m_characterCount = 0;
};

} // namespace pdf
