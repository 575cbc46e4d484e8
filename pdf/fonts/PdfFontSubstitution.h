// How a font without a usable program is replaced by an installed one: the font's name is split
// into a family and style words, known PostScript and Windows names are mapped to families that
// fontconfig knows, and CJK names and orderings add a language.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pdf {

struct PdfSubstitutionRequest {
    std::string family; // as handed to fontconfig
    std::string style;  // the normalised style words found in the name ("bolditalic")
    bool bold = false;
    bool italic = false;
    std::string generic;  // "serif", "sans-serif", "monospace"
    std::string language; // "zh-cn", "zh-tw", "ja", "ko" or empty
};

// name: the font's name without subset tag (bytes from the file: UTF-8 or GBK);
// flags, weight, italicAngle: the descriptor's values (0/400/0 without one);
// ordering: the CIDSystemInfo ordering of a composite font ("GB1"...), else empty;
// familyClass: the class of the descriptor's /Style /Panose (its first byte: 1-7 serif designs,
// 8 sans serif), -1 when there is none. It decides serif or sans before the flags do.
PdfSubstitutionRequest substitutionRequest(std::string_view name, uint32_t flags, int weight,
                                           double italicAngle, std::string_view ordering,
                                           int familyClass = -1);

// The installed face with the standard metrics (Times, Helvetica, Courier widths) for a generic
// family: Liberation first, the URW faces after; empty names when the generic is none of the three.
struct PdfStandardMetricFamilies {
    const char* first = nullptr;
    const char* second = nullptr;
};
PdfStandardMetricFamilies standardMetricFamilies(std::string_view generic);

// The horizontal scale that draws a substitute's glyph (advance in 1/1000 em) at the document's
// width: in steps of 1/128 (so runs of glyphs share few scales), 1 within 1 % or when either width
// is unknown, limited to 0.25..4.
float substituteScaleFor(double documentWidth, double faceAdvance);

// The normalised family key of a name: style words removed, then spaces, hyphens and commas
// removed, lower case ("Arial,BoldItalic" -> "arial").
std::string substitutionFamilyKey(std::string_view name);

} // namespace pdf
