// Fonts for text the program writes into a document (form-field appearances, annotation
// appearances): an installed font found through fontconfig, measured and mapped through FreeType,
// and embedded as a composite font (/Type0, /Identity-H, two-byte glyph indexes as codes) whose
// program is a subset of the glyphs written so far, with a /ToUnicode map so the text extracts.
// TrueType outlines are embedded as CIDFontType2 (/FontFile2), CFF outlines (the CJK families) as
// CIDFontType0 with the OpenType subset in /FontFile3 /Subtype /OpenType.
//
// Use:
//     PdfFontProvider& fonts = PdfFontProvider::of(document);
//     PdfEditableFontData* font = fonts.findFontData("Noto Sans CJK SC", kFontRegular);
//     std::string codes = font->processString("用户手册");   // the Tj operand, two bytes a glyph
//     double width = font->textWidth("用户手册", 12);        // text space units
//     ... name font->font() in Tf (PdfCommandConstructor::setTextFont) ...
//     fonts.updateFonts();   // before saving: subset program, /W and /ToUnicode of what was written
#pragma once

#include "pdf/base/PdfObjects.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace pdf {

class PdfDocument;
class PdfDocumentRepository;
class PdfFontProgram;

// Style bits of a written font.
enum PdfFontStyleBits : uint8_t {
    kFontRegular = 0,
    kFontBold = 1,
    kFontItalic = 2,
    kFontUnderline = 4,
    kFontStrikeOut = 8,
};

class PdfEditableFontData {
public:
    PdfEditableFontData(PdfDocumentRepository& repository, std::unique_ptr<PdfFontProgram> program,
                        std::string family, uint8_t style, bool emulateBold);
    ~PdfEditableFontData();
    PdfEditableFontData(const PdfEditableFontData&) = delete;
    PdfEditableFontData& operator=(const PdfEditableFontData&) = delete;

    const std::string& familyName() const { return m_family; }
    uint8_t style() const { return m_style; }
    // The family without spaces, then ",Bold", ",Italic" or ",BoldItalic": "TimesNewRoman,BoldItalic".
    const std::string& fontName() const { return m_fontName; }
    // The embedded font's /BaseFont: "CALVPD+" and the font name.
    std::string baseFontName() const;
    bool isCff() const;
    bool needEmulateBold() const { return m_emulateBold; }
    bool needEmulateItalic() const { return m_emulateItalic; }
    bool underline() const { return (m_style & kFontUnderline) != 0; }
    bool strikeout() const { return (m_style & kFontStrikeOut) != 0; }
    // Font metrics in 1/1000 em (descent negative).
    double ascent() const;
    double descent() const;
    double capHeight() const;

    // The /Type0 font to name in Tf: an indirect object of the document.
    Ref<PdfDictionary> font() const { return m_type0; }
    int32_t fontObjectNumber() const { return m_type0->number(); }

    // The text (UTF-8) as two-byte glyph codes; with addToSubset the glyphs join the embedded
    // subset. A character the font has no glyph for becomes glyph 0.
    std::string processString(std::string_view utf8, bool addToSubset = true);
    // Whether the font has a glyph for every character of the text.
    bool canShow(std::string_view utf8) const;
    // Width of the text in text space units: 0 for an empty text or a size <= 0. Character
    // spacing follows every glyph with a width, word spacing every space but a last one.
    double textWidth(std::string_view utf8, double fontSize, double characterSpacing = 0,
                     double wordSpacing = 0, double horizontalScaling = 100) const;
    // When new characters were written since the last update: writes the subset program, /W and
    // /ToUnicode. Call before saving.
    void updateFont();
    bool hasNewCharacters() const { return m_hasNew; }
    // Glyph index -> text of the characters written with it.
    const std::map<uint16_t, std::u32string>& characterSet() const { return m_charSet; }

private:
    void createObjects();

    PdfDocumentRepository& m_repository;
    std::unique_ptr<PdfFontProgram> m_program;
    std::string m_family;
    uint8_t m_style;
    std::string m_fontName;
    bool m_emulateBold;
    bool m_emulateItalic;
    std::map<uint16_t, std::u32string> m_charSet;
    bool m_hasNew = true;
    Ref<PdfDictionary> m_type0, m_cidFont, m_descriptor;
    mutable std::mutex m_lock;
};

// The fonts a document writes with, one per family and style, kept for the document's life.
class PdfFontProvider {
public:
    PdfFontProvider();
    ~PdfFontProvider();
    // The document's provider (created on first use).
    static PdfFontProvider& of(PdfDocument& document);

    // The font of an installed family (exact family name, as fontconfig lists it) and style; null
    // when the family is not installed or its program cannot be used.
    PdfEditableFontData* searchFontData(const std::string& family, uint8_t style);
    // A font for a requested name: the family itself, else a stand-in by the name ("Times New
    // Roman", "Courier", "Arial" rules), else the installed family fontconfig offers for the
    // stand-in. An empty name means "Times New Roman". Null only when no usable font is installed.
    // pitchAndFamily: 16 for a roman (serif) font, 1 for fixed pitch, 0 when unknown.
    PdfEditableFontData* findFontData(const std::string& name, uint8_t style, uint8_t pitchAndFamily = 0);
    // Brings every font's subset, widths and /ToUnicode up to date.
    void updateFonts();
    void clear();

    // The stand-in family for a name that is not installed ("Helvetica" -> "Arial").
    static std::string fallbackFamily(const std::string& name, uint8_t pitchAndFamily);

private:
    PdfDocumentRepository* m_repository = nullptr;
    std::mutex m_lock;
    std::map<std::pair<std::string, uint8_t>, std::unique_ptr<PdfEditableFontData>> m_cache;
};

} // namespace pdf
