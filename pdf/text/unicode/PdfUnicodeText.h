// Character properties and foldings the text layer needs, from ICU's data (the only place under
// pdf/text that includes ICU).
#pragma once

#include <string>
#include <string_view>

namespace pdf::unicode {

enum class BiDiClass { LTR, RTL, Numeric, Neutral };

BiDiClass bidiClass(char32_t c);
bool isRightToLeft(char32_t c);
// The mirrored bracket of c, or c itself.
char32_t mirrored(char32_t c);
bool isWhiteSpace(char32_t c);
// Ideographs of every CJK block and extension, kana and Hangul syllables.
bool isCJK(char32_t c);
// CJK and full-width punctuation: U+3000-303F (ideographs such as U+3007 excepted), U+FF01-FF0F,
// U+FF1A-FF20, U+FF3B-FF40, U+FF5B-FF65.
bool isCJKPunctuation(char32_t c);

// Kangxi radicals, CJK radicals with a unified equivalent and compatibility ideographs become the
// unified ideographs they stand for; all other text is left alone. Used on extracted text.
std::u32string foldIdeographs(std::u32string text);
bool needsIdeographFold(char32_t c);

// The form both sides of a search are compared in: compatibility and width folded (NFKC), and
// case-folded unless caseSensitive.
std::u32string foldForSearch(std::u32string_view text, bool caseSensitive);

} // namespace pdf::unicode
