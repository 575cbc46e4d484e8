// A font as text showing uses it: decoding shown bytes into glyphs with their widths, and what
// draws them (a font face, or Type 3 glyph procedures).
#pragma once

#include "pdf/base/PdfObjects.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct _cairo_font_face;

namespace pdf {

class PdfDocument;

struct PdfTextGlyph {
    uint32_t code = 0;
    unsigned long glyphIndex = 0; // index in the face
    double width = 0;             // horizontal advance in text space for a font size of 1
    bool wordSpace = false;       // the single-byte code 32: word spacing applies
    uint8_t byteCount = 1;        // bytes of the shown string this glyph took
    std::string name;             // Type 3: the glyph's name in /CharProcs
};

class PdfTextFont {
public:
    virtual ~PdfTextFont() = default;

    // A font from a font dictionary; never null (an unusable font decodes with zero widths).
    static std::shared_ptr<PdfTextFont> create(const Ref<PdfBase>& fontObject, PdfDocument* document);

    virtual void decode(std::string_view bytes, std::vector<PdfTextGlyph>& out) const;
    virtual bool isVertical() const { return false; }
    // The face that draws the glyphs; null when the glyphs cannot be drawn.
    virtual _cairo_font_face* face() const { return nullptr; }

    bool isType3() const { return m_type3; }
    const PdfMatrix& fontMatrix() const { return m_fontMatrix; }
    Ref<PdfStream> charProc(const std::string& name) const;
    Ref<PdfDictionary> type3Resources() const { return m_resources; }
    Ref<PdfDictionary> dictionary() const { return m_dict; }

protected:
    explicit PdfTextFont(Ref<PdfDictionary> dict);
    void readSimple();

    Ref<PdfDictionary> m_dict;
    bool m_type3 = false;
    bool m_twoByte = false;
    PdfMatrix m_fontMatrix{0.001, 0, 0, 0.001, 0, 0};
    std::vector<double> m_widths; // by code, in text space for size 1
    double m_defaultWidth = 0;
    std::vector<std::string> m_names; // by code (Type 3)
    Ref<PdfDictionary> m_charProcs;
    Ref<PdfDictionary> m_resources;
};

} // namespace pdf
