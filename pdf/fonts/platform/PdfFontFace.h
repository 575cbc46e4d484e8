// A font face ready for drawing: a FreeType face loaded from memory (an embedded program) or
// from an installed font file (a substitute), wrapped in a cairo font face for cairo_show_glyphs.
// The FreeType face and its bytes are owned by the cairo face and freed by its destroy callback
// when cairo lets go of it, never by hand. A second FreeType face over the same bytes answers the
// glyph lookups (cmaps, glyph names, advances) under the face's own lock, so drawing never
// shares an FT_Face with lookups.
#pragma once

#include "pdf/base/PdfRef.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

typedef struct _cairo_font_face cairo_font_face_t;

namespace pdf {

class PdfFontFace : public PdfReferencedObject {
public:
    enum class Format { Unknown, TrueType, CFF, Type1, OpenTypeCFF };

    ~PdfFontFace() override;

    // A face from a program's bytes; null when FreeType cannot load them or they hold no glyphs.
    static Ref<PdfFontFace> fromMemory(std::string bytes, int faceIndex = 0);
    // An installed font file (shared process-wide per path, index and synthetic styles).
    static Ref<PdfFontFace> fromFile(const std::string& path, int faceIndex, bool syntheticBold,
                                     bool syntheticOblique);

    // Borrowed: valid while this object lives. cairo draws with it at font size 1 and the full
    // text matrix; hinting is off (FT_LOAD_NO_HINTING) and the synthetic styles are set on it.
    cairo_font_face_t* cairoFace() const { return m_cairoFace; }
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

private:
    PdfFontFace() = default;
    struct Bytes;
    static Ref<PdfFontFace> make(std::shared_ptr<const Bytes> bytes, int faceIndex, bool bold, bool oblique);

    std::shared_ptr<const Bytes> m_bytes;
    cairo_font_face_t* m_cairoFace = nullptr;
    void* m_lookupFace = nullptr; // FT_Face, used under m_lookupMutex
    mutable std::mutex m_lookupMutex;
    Format m_format = Format::Unknown;
    std::string m_family, m_style, m_postScriptName;
    uint32_t m_glyphCount = 0;
    double m_ascender = 0, m_descender = 0;
    int m_charmapCount = 0;
    bool m_cidKeyed = false;
    bool m_hasGlyphNames = false;
    bool m_syntheticBold = false;
    bool m_syntheticOblique = false;
};

} // namespace pdf
