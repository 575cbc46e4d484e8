// Character tests and small geometry helpers shared by recognition, search and selection.
#pragma once

#include "pdf/base/PdfGeometry.h"

#include <string>
#include <string_view>
#include <vector>

namespace pdf::textutils {

// Ideographs of every CJK block and extension, kana and Hangul syllables: each stands as a word.
bool isCJK(char32_t c);
// Punctuation that ends a word after it: ASCII punctuation and CJK / full-width punctuation.
bool isSeparator(char32_t c);
bool isWhiteSpace(char32_t c);
// The hyphens that split a word across lines: U+002D, U+00AD, U+2010.
bool isWrapSymbol(char32_t c);
bool hasCJKMarker(std::u32string_view text);
bool hasRTLMarker(std::u32string_view text);
bool beginsWithSeparator(std::u32string_view text);
bool beginsWithWhiteSpace(std::u32string_view text);

// Distance from a to b measured along the direction of angle (radians).
double orientedDistance(PdfPoint a, PdfPoint b, double angle);

// Splits text into the tokens that search compares: tabs, spaces and line breaks separate
// tokens, a delimiter closes its token (it stays at its end), and every CJK character is a token
// of its own. Empty tokens are dropped.
std::vector<std::u32string> splitTokens(std::u32string_view text);

} // namespace pdf::textutils
