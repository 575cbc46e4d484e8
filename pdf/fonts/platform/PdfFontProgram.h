// An installed font program read whole from its file: FreeType measures and maps it, HarfBuzz's
// subsetter cuts it down to the glyphs a document uses. What the fonts for written text need.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pdf {

class PdfFontProgram {
public:
    ~PdfFontProgram();
    PdfFontProgram(const PdfFontProgram&) = delete;
    PdfFontProgram& operator=(const PdfFontProgram&) = delete;

    // Null when the bytes are no font FreeType can open (faceIndex selects a face of a collection).
    static std::unique_ptr<PdfFontProgram> fromMemory(std::string bytes, int faceIndex = 0);
    static std::unique_ptr<PdfFontProgram> fromFile(const std::string& path, int faceIndex = 0);

    // Outlines in a 'CFF ' table (an OpenType/CFF font) rather than 'glyf'.
    bool isCff() const { return m_cff; }
    // The program's bytes equal (for comparing a bold face with the regular one).
    bool sameProgram(const PdfFontProgram& other) const;

    uint32_t glyphForUnicode(char32_t c) const; // 0 when the font has none
    double advanceWidth(uint32_t glyph) const;  // 1/1000 em; 0 when unknown
    uint32_t glyphCount() const { return m_glyphCount; }

    // Metrics in 1/1000 em.
    double ascent() const { return m_ascent; }
    double descent() const { return m_descent; }
    double capHeight() const { return m_capHeight; }
    double italicAngle() const { return m_italicAngle; }
    double bbox(int i) const { return m_bbox[i]; } // left, bottom, right, top
    bool isFixedPitch() const { return m_fixedPitch; }
    bool isSerif() const { return m_serif; }
    bool isScript() const { return m_script; }
    bool isSymbol() const { return m_symbol; }
    const std::string& familyName() const { return m_family; }
    const std::string& postScriptName() const { return m_postScriptName; }
    // The Macintosh family name of the name table; empty when there is none.
    const std::string& macFamilyName() const { return m_macFamily; }

    // A font holding only the given glyphs (and glyph 0), each keeping its index, as a standalone
    // OpenType file (TrueType or CFF outlines as the program has). Empty when subsetting fails.
    std::string subset(const std::vector<uint32_t>& glyphs) const;

private:
    PdfFontProgram() = default;
    struct Face;
    std::unique_ptr<Face> m_face;
    std::string m_bytes;
    int m_index = 0;
    bool m_cff = false;
    uint32_t m_glyphCount = 0;
    double m_ascent = 0, m_descent = 0, m_capHeight = 0, m_italicAngle = 0;
    double m_bbox[4] = {0, 0, 0, 0};
    bool m_fixedPitch = false, m_serif = false, m_script = false, m_symbol = false;
    std::string m_family, m_postScriptName, m_macFamily;
};

} // namespace pdf
