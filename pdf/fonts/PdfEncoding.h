// Encodings of simple fonts (one byte per code) and the glyph name -> Unicode rules.
#pragma once

#include "pdf/base/PdfObjects.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace pdf {

enum class PdfBaseEncoding { Standard, MacRoman, WinAnsi, PdfDoc, Symbol, ZapfDingbats };

class PdfSimpleEncoding {
public:
    explicit PdfSimpleEncoding(PdfBaseEncoding base = PdfBaseEncoding::Standard, bool implicitBase = false);

    // The encoding of a simple font from its /Encoding value (a name, or a dictionary with
    // /BaseEncoding and /Differences). Without a usable base the font's default applies:
    // Symbol for "Symbol", ZapfDingbats for "ZapfDingbats", StandardEncoding otherwise; such a base
    // is "implicit" (an embedded program then keeps its own encoding for codes not in /Differences).
    static std::shared_ptr<PdfSimpleEncoding> fromObject(const Ref<PdfBase>& encoding,
                                                         std::string_view baseFont);
    // A base encoding by name; false for unknown names.
    static bool baseFromName(std::string_view name, PdfBaseEncoding& base);
    static const char* baseName(PdfBaseEncoding base);

    PdfBaseEncoding base() const { return m_base; }
    bool isImplicitBase() const { return m_implicit; }
    bool hasDifferences() const { return m_hasDifferences; }
    bool hasDifference(uint8_t code) const { return !m_differences[code].empty(); }

    // /Differences: a running code set by integers; each name maps the code and advances it.
    void readDifferences(const PdfArray& differences);
    void setDifference(uint8_t code, std::string name);

    // The /Differences name, else the base table's name, else ".notdef".
    std::string glyphName(uint8_t code) const;
    // The name from the base table only (nullptr when none).
    const char* baseGlyphName(uint8_t code) const;
    // Unicode of a code: the glyph name's value; the symbolic bases use their own tables; an
    // unknown name gives 0.
    char32_t unicode(uint8_t code) const;
    // "WinAnsiEncoding", "StandardEncoding+Differences", "built-in".
    std::string describe() const;

private:
    PdfBaseEncoding m_base;
    bool m_implicit;
    bool m_hasDifferences = false;
    std::array<std::string, 256> m_differences;
};

// The Unicode value of a glyph name: the glyph list, then "uniXXXX" and "uXXXX".."uXXXXXX"
// forms, then the part before a "." suffix; 0 when unknown.
char32_t glyphNameToUnicode(std::string_view name);

} // namespace pdf
