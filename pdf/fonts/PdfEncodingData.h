// Built-in encoding tables and the glyph name list (generated data, see scripts/gen_font_tables.py).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pdf::encoding_data {

struct GlyphListEntry {
    const char* name;
    uint16_t unicode;
};

// Code -> glyph name; nullptr where the encoding has no glyph.
extern const char* const kStandard[256];
extern const char* const kWinAnsi[256];
extern const char* const kMacRoman[256];
extern const char* const kPdfDoc[256];
extern const char* const kSymbol[256];
extern const char* const kZapfDingbats[256];
// Code -> Unicode of the two symbolic fonts' built-in encodings (0 where none).
extern const uint16_t kSymbolUnicode[256];
extern const uint16_t kZapfDingbatsUnicode[256];
// Sorted by name (strcmp order).
extern const GlyphListEntry kGlyphList[];
extern const size_t kGlyphListSize;

} // namespace pdf::encoding_data
