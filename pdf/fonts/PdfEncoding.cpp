/*
 * Maps the one-byte codes of simple fonts to glyph names and Unicode. fromObject turns a font's
 * /Encoding value into a PdfSimpleEncoding: a built-in base table, chosen by name or by the font's
 * default, plus /Differences overrides held in a 256-entry array. glyphName and unicode consult
 * the overrides first, then the base table. glyphNameToUnicode resolves names through the sorted
 * glyph list and the uniXXXX/uXXXX naming forms.
 */
#include "pdf/fonts/PdfEncoding.h"

#include "pdf/base/PdfUtils.h"
#include "pdf/fonts/PdfEncodingData.h"

#include <algorithm>
#include <cstring>

namespace pdf {

namespace {

// A value outside the enum's cases still gets a table, the Standard one, so callers can always
// index the result.
const char* const* tableOf(PdfBaseEncoding base) {
    using namespace encoding_data;
    switch (base) {
    case PdfBaseEncoding::Standard:
        return kStandard;
    case PdfBaseEncoding::MacRoman:
        return kMacRoman;
    case PdfBaseEncoding::WinAnsi:
        return kWinAnsi;
    case PdfBaseEncoding::PdfDoc:
        return kPdfDoc;
    case PdfBaseEncoding::Symbol:
        return kSymbol;
    case PdfBaseEncoding::ZapfDingbats:
        return kZapfDingbats;
    }
    return kStandard;
}

// Accepts 1 to 8 hex digits, so the uint32_t cannot overflow. Any non-hex character rejects the
// whole run.
bool parseHex(std::string_view digits, uint32_t& value) {
    if (digits.empty() || digits.size() > 8) return false;
    value = 0;
    for (char c : digits) {
        int d = PdfUtils::hexDigitValue(static_cast<unsigned char>(c));
        if (d < 0) return false;
        value = value * 16 + uint32_t(d);
    }
    return true;
}

// Rejects 0 because 0 means "unknown" to callers. Also rejects values past U+10FFFF and the
// surrogate range D800–DFFF.
bool isValidScalar(uint32_t u) {
    return u > 0 && u <= 0x10FFFF && !(u >= 0xD800 && u <= 0xDFFF);
}

} // namespace

PdfSimpleEncoding::PdfSimpleEncoding(PdfBaseEncoding base, bool implicitBase)
    : m_base(base), m_implicit(implicitBase) {}

// The list accepts both "Symbol" and "SymbolEncoding", and both ZapfDingbats spellings, for the
// same base.
bool PdfSimpleEncoding::baseFromName(std::string_view name, PdfBaseEncoding& base) {
    static const std::pair<const char*, PdfBaseEncoding> names[] = {
        {"StandardEncoding", PdfBaseEncoding::Standard},
        {"MacRomanEncoding", PdfBaseEncoding::MacRoman},
        {"WinAnsiEncoding", PdfBaseEncoding::WinAnsi},
        {"PDFDocEncoding", PdfBaseEncoding::PdfDoc},
        {"Symbol", PdfBaseEncoding::Symbol},
        {"ZapfDingbats", PdfBaseEncoding::ZapfDingbats},
        {"SymbolEncoding", PdfBaseEncoding::Symbol},
        {"ZapfDingbatsEncoding", PdfBaseEncoding::ZapfDingbats},
    };
    for (auto& [n, b] : names) {
        if (name == n) {
            base = b;
            return true;
        }
    }
    return false;
}

const char* PdfSimpleEncoding::baseName(PdfBaseEncoding base) {
    switch (base) {
    case PdfBaseEncoding::Standard:
        return "StandardEncoding";
    case PdfBaseEncoding::MacRoman:
        return "MacRomanEncoding";
    case PdfBaseEncoding::WinAnsi:
        return "WinAnsiEncoding";
    case PdfBaseEncoding::PdfDoc:
        return "PDFDocEncoding";
    case PdfBaseEncoding::Symbol:
        return "Symbol";
    case PdfBaseEncoding::ZapfDingbats:
        return "ZapfDingbats";
    }
    return "StandardEncoding";
}

// The fallback base comes from /BaseFont, so the Symbol and ZapfDingbats fonts keep their own
// tables when /Encoding names no base.
std::shared_ptr<PdfSimpleEncoding> PdfSimpleEncoding::fromObject(const Ref<PdfBase>& encoding,
                                                                 std::string_view baseFont) {
    PdfBaseEncoding fallback = PdfBaseEncoding::Standard;
    if (baseFont == "Symbol")
        fallback = PdfBaseEncoding::Symbol;
    else if (baseFont == "ZapfDingbats")
        fallback = PdfBaseEncoding::ZapfDingbats;
    // A missing value, or one that is neither a name nor a string, yields the fallback and counts
    // as implicit. Any name or string counts as explicit, even an unknown one, which maps to
    // Standard rather than to the fallback.
    auto byName = [&](const PdfBase* value, bool& implicit) {
        PdfBaseEncoding base = fallback;
        implicit = true;
        std::string name;
        if (auto* n = value ? value->asName() : nullptr)
            name = n->name();
        else if (auto* s = value ? value->asString() : nullptr)
            name = s->bytes();
        else
            return base;
        implicit = false;
        if (!baseFromName(name, base)) base = PdfBaseEncoding::Standard; // unknown names
        return base;
    };
    // No /Encoding at all gives the font's default base, marked implicit.
    if (!encoding) return std::make_shared<PdfSimpleEncoding>(fallback, true);
    if (auto* dict = const_cast<PdfBase*>(encoding.get())->asDictionary()) {
        Ref<PdfBase> baseValue = dict->get("BaseEncoding");
        bool implicit = true;
        PdfBaseEncoding base = byName(baseValue.get(), implicit);
        auto result = std::make_shared<PdfSimpleEncoding>(base, implicit);
        if (auto diffs = dict->getArray("Differences")) result->readDifferences(*diffs);
        return result;
    }
    // Here /Encoding is not a dictionary: it is a name, a string, or another kind, and the lambda
    // treats the last as absent.
    bool implicit = true;
    PdfBaseEncoding base = byName(encoding.get(), implicit);
    return std::make_shared<PdfSimpleEncoding>(base, implicit);
}

// The running code starts at 0. A number resets it, and each name or string assigns the code, then
// advances it. Example: [32 /space /exclam 200 /x] sets 32, 33 and 200. Codes outside 0..255 are
// skipped but still advance.
void PdfSimpleEncoding::readDifferences(const PdfArray& differences) {
    int64_t code = 0;
    for (size_t i = 0; i < differences.count(); ++i) {
        Ref<PdfBase> item = differences.get(i);
        if (!item) continue;
        if (auto* number = item->asNumber()) {
            code = number->intValue();
        } else if (auto* name = item->asName()) {
            if (code >= 0 && code <= 255) setDifference(uint8_t(code), name->name());
            ++code;
        } else if (auto* str = item->asString()) {
            if (code >= 0 && code <= 255) setDifference(uint8_t(code), str->bytes());
            ++code;
        }
    }
}

void PdfSimpleEncoding::setDifference(uint8_t code, std::string name) {
    // An empty name is stored as ".notdef" because an empty slot means "no difference" to
    // hasDifference, glyphName and unicode.
    if (name.empty()) name = ".notdef";
    m_differences[code] = std::move(name);
    m_hasDifferences = true;
}

const char* PdfSimpleEncoding::baseGlyphName(uint8_t code) const {
    // The table entry may be nullptr where the base has no glyph.
    return tableOf(m_base)[code];
}

std::string PdfSimpleEncoding::glyphName(uint8_t code) const {
    if (!m_differences[code].empty()) return m_differences[code];
    if (const char* n = baseGlyphName(code)) return n;
    return ".notdef";
}

char32_t PdfSimpleEncoding::unicode(uint8_t code) const {
    // Symbol and ZapfDingbats codes without a difference go through their direct Unicode tables,
    // not through glyph names.
    if (m_differences[code].empty()) {
        if (m_base == PdfBaseEncoding::Symbol) return encoding_data::kSymbolUnicode[code];
        if (m_base == PdfBaseEncoding::ZapfDingbats) return encoding_data::kZapfDingbatsUnicode[code];
    }
    std::string name = glyphName(code);
    char32_t u = glyphNameToUnicode(name);
    // Retries the "accent"-suffixed Z names under their shorter glyph-list forms when the list has
    // no entry for them.
    if (!u && (name == "Zdotaccent" || name == "zdotaccent"))
        u = glyphNameToUnicode(name == "Zdotaccent" ? "Zdot" : "zdot");
    return u;
}

std::string PdfSimpleEncoding::describe() const {
    // An implicit base reports "built-in" whatever table it uses.
    std::string s = m_implicit ? "built-in" : baseName(m_base);
    if (m_hasDifferences) s += "+Differences";
    return s;
}

char32_t glyphNameToUnicode(std::string_view name) {
    if (name.empty()) return 0;
    using namespace encoding_data;
    const GlyphListEntry* begin = kGlyphList;
    const GlyphListEntry* end = kGlyphList + kGlyphListSize;
    // A binary search, which works because kGlyphList is sorted by name.
    auto it = std::lower_bound(begin, end, name, [](const GlyphListEntry& e, std::string_view n) {
        return std::string_view(e.name) < n;
    });
    if (it != end && std::string_view(it->name) == name) return it->unicode;
    uint32_t value = 0;
    // uniXXXX (the first of several when more follow), uXXXX to uXXXXXX.
    if (name.size() >= 7 && name.substr(0, 3) == "uni" && parseHex(name.substr(3, 4), value) &&
        isValidScalar(value))
        return value;
    // Takes 4 to 6 hex digits after a 'u' or 'U'. Example: "u1F600" gives 0x1F600.
    if (name.size() >= 5 && name.size() <= 7 && (name[0] == 'u' || name[0] == 'U') &&
        parseHex(name.substr(1), value) && isValidScalar(value))
        return value;
    size_t dot = name.find('.');
    // A suffix such as "a.sc" resolves to "a". A leading dot, as in ".notdef", is not split.
    if (dot != std::string_view::npos && dot > 0) return glyphNameToUnicode(name.substr(0, dot));
    return 0;
}

} // namespace pdf
