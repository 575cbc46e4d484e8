// A font face ready for drawing: a FreeType face loaded from memory (an embedded program) or
// from an installed font file (a substitute), wrapped in a cairo font face for cairo_show_glyphs.
// The FreeType face and its bytes are owned by the cairo face and freed by its destroy callback
// when cairo lets go of it, never by hand. A second FreeType face over the same bytes answers the
// glyph lookups (cmaps, glyph names, advances) under the face's own lock, so drawing never
// shares an FT_Face with lookups.
#pragma once

#include "pdf/base/PdfRef.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct _cairo_font_face cairo_font_face_t;

namespace pdf {

// A glyph rasterised for a device: 8-bit coverage rows, placed relative to the glyph's origin
// rounded to whole pixels (left and top in device pixels, y growing downwards).
struct PdfGlyphBitmap {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> coverage; // width x height, rows top to bottom
};

class PdfFontFace : public PdfReferencedObject {
public:
    // Horizontal positions a glyph is rasterised at, per device pixel.
    static constexpr int kSubpixelPhases = 4;
    enum class Format { Unknown, TrueType, CFF, Type1, OpenTypeCFF };

    ~PdfFontFace() override;

    // A face from a program's bytes; null when FreeType cannot load them or they hold no glyphs.
    static Ref<PdfFontFace> fromMemory(std::string bytes, int faceIndex = 0);
    // An installed font file (shared process-wide per path, index and synthetic styles).
    static Ref<PdfFontFace> fromFile(const std::string& path, int faceIndex, bool syntheticBold,
                                     bool syntheticOblique);

    // Borrowed: valid while this object lives. cairo draws with it at font size 1 and the full
    // text matrix; hinting is off (FT_LOAD_NO_HINTING) and the synthetic styles are set on it.
    // Made on first use: small text is drawn from the face's own glyph bitmaps and never needs it.
    // Null when cairo cannot take the face.
    cairo_font_face_t* cairoFace() const;
    bool syntheticBold() const { return m_syntheticBold; }
    bool syntheticOblique() const { return m_syntheticOblique; }

    Format format() const { return m_format; }
    const std::string& familyName() const { return m_family; }
    const std::string& styleName() const { return m_style; }
    const std::string& postScriptName() const { return m_postScriptName; }
    uint32_t glyphCount() const { return m_glyphCount; }
    bool isCidKeyed() const { return m_cidKeyed; }
    bool hasGlyphNames() const { return m_hasGlyphNames; }
    int charmapCount() const { return m_charmapCount; }

    // Lookups; 0 when there is no glyph.
    uint32_t glyphForUnicode(char32_t u) const;
    uint32_t glyphForName(const std::string& name) const;
    // Through the cmap subtable (platform, encoding); -1 when the face has no such subtable.
    int64_t glyphForCmap(int platformId, int encodingId, uint32_t code) const;
    // Through the first cmap subtable of the face; -1 when it has none.
    int64_t glyphForFirstCmap(uint32_t code) const;
    // Through the program's own encoding (Type 1 and CFF built-in encodings); -1 when none.
    int64_t glyphForBuiltinCode(uint32_t code) const;
    std::string glyphName(uint32_t glyph) const;
    // Typographic ascender and descender in 1/1000 em (descender negative); 0 when unknown.
    double ascender() const { return m_ascender; }
    double descender() const { return m_descender; }
    // Advance width of a glyph in 1/1000 em; negative when unknown.
    double advanceWidth(uint32_t glyph) const;
    // Glyphs rasterised (unhinted, anti-aliased) for the linear part em = [a b c d] of the map
    // from em space (y up) to device pixels (y down), each origin phases[i] / kSubpixelPhases of
    // a pixel right of a whole pixel. Kept in a cache of the face. False when one of them cannot
    // be drawn this way (synthetic styles, FreeType failing).
    bool glyphBitmaps(const std::array<double, 4>& em, const std::vector<uint32_t>& glyphs,
                      const std::vector<uint8_t>& phases,
                      std::vector<std::shared_ptr<const PdfGlyphBitmap>>& out) const;

private:
    PdfFontFace() = default;
    struct Bytes;
    static Ref<PdfFontFace> make(std::shared_ptr<const Bytes> bytes, int faceIndex, bool bold, bool oblique);

    std::shared_ptr<const Bytes> m_bytes;
    mutable cairo_font_face_t* m_cairoFace = nullptr;
    mutable std::once_flag m_cairoOnce;
    void* m_lookupFace = nullptr; // FT_Face, used under m_lookupMutex
    mutable std::mutex m_lookupMutex;
    // Rasterised glyphs by matrix, then by glyph * kSubpixelPhases + phase, under m_lookupMutex.
    struct MatrixHash {
        size_t operator()(const std::array<double, 4>& m) const;
    };
    using BitmapTable = std::unordered_map<uint32_t, std::shared_ptr<const PdfGlyphBitmap>>;
    mutable std::unordered_map<std::array<double, 4>, BitmapTable, MatrixHash> m_bitmaps;
    mutable size_t m_bitmapBytes = 0;
    std::shared_ptr<const PdfGlyphBitmap> renderGlyph(uint32_t glyph, const std::array<double, 4>& em,
                                                      int phase) const; // under m_lookupMutex
    Format m_format = Format::Unknown;
    std::string m_family, m_style, m_postScriptName;
    uint32_t m_glyphCount = 0;
    double m_ascender = 0, m_descender = 0;
    int m_charmapCount = 0;
    int m_faceIndex = 0;
    bool m_cidKeyed = false;
    bool m_hasGlyphNames = false;
    bool m_syntheticBold = false;
    bool m_syntheticOblique = false;
};

} // namespace pdf
