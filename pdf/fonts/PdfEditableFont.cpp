/*
 * Builds an embeddable composite font (a Type0 font over a CIDFontType0 or CIDFontType2) from an
 * installed font program and keeps it current as text is added. PdfEditableFontData adds the
 * descriptor, CID font and Type0 dictionaries to the repository when constructed; processString
 * turns UTF-8 into two-byte glyph codes and records newly used glyphs, and updateFont rebuilds
 * /ToUnicode, the embedded subset and /W from that record. PdfFontProvider lives in each
 * document's store, caches one font per (family, style) pair and walks a chain of fallback
 * families. Each class has its own mutex, guarding the glyph record and the cache.
 */
#include "pdf/fonts/PdfEditableFont.h"

#include "pdf/base/PdfDocumentRepository.h"
#include "pdf/base/PdfUtils.h"
#include "pdf/fonts/PdfCMap.h"
#include "pdf/fonts/platform/PdfFontMatcher.h"
#include "pdf/fonts/platform/PdfFontProgram.h"
#include "pdf/model/PdfDocument.h"

#include <algorithm>
#include <cmath>

namespace pdf {

namespace {

// Prefix for BaseFont (as in "CALVPD+Arial,Bold") and the name written into every /ToUnicode map;
// it is the same for all fonts made here.
constexpr const char* kSubsetTag = "CALVPD";

// Drops spaces, CR and LF and appends the style suffix, e.g. "Times New Roman" with bold and
// italic gives "TimesNewRoman,BoldItalic".
std::string makeFontName(const std::string& family, uint8_t style) {
    std::string name;
    for (char c : family)
        if (c != ' ' && c != '\r' && c != '\n') name += c;
    const bool bold = style & kFontBold, italic = style & kFontItalic;
    if (bold && italic)
        name += ",BoldItalic";
    else if (bold)
        name += ",Bold";
    else if (italic)
        name += ",Italic";
    return name;
}

// Each value is rounded to the nearest integer but stored as a number, e.g. -12.5 becomes -13.
Ref<PdfArray> numbers(std::initializer_list<double> values) {
    auto a = makeRef<PdfArray>();
    for (double v : values)
        a->add(double(std::lround(v)));
    return a;
}

} // namespace

// Italic is emulated only when italic was asked for but the program reports an italic angle of 0,
// i.e. an upright face was matched.
PdfEditableFontData::PdfEditableFontData(PdfDocumentRepository& repository,
                                         std::unique_ptr<PdfFontProgram> program, std::string family,
                                         uint8_t style, bool emulateBold)
    : m_repository(repository), m_program(std::move(program)), m_family(std::move(family)), m_style(style),
      m_fontName(makeFontName(m_family, style)), m_emulateBold(emulateBold),
      m_emulateItalic((style & kFontItalic) && m_program->italicAngle() == 0) {
    createObjects();
}

PdfEditableFontData::~PdfEditableFontData() = default;

std::string PdfEditableFontData::baseFontName() const {
    return std::string(kSubsetTag) + "+" + m_fontName;
}
bool PdfEditableFontData::isCff() const {
    return m_program->isCff();
}
double PdfEditableFontData::ascent() const {
    return m_program->ascent();
}
double PdfEditableFontData::descent() const {
    return m_program->descent();
}
double PdfEditableFontData::capHeight() const {
    return m_program->capHeight();
}

void PdfEditableFontData::createObjects() {
    const PdfFontProgram& p = *m_program;
    const std::string base = baseFontName();

    // References between the new objects resolve through the document before it is saved.
    IPdfResolver* resolver = &m_repository;
    m_descriptor = makeRef<PdfDictionary>(resolver);
    m_descriptor->setName("Type", "FontDescriptor");
    m_descriptor->setName("FontName", base);
    // Descriptor flag bits: 4 symbolic, 32 nonsymbolic, 1 fixed pitch, 2 serif, 8 script, 0x40
    // italic, 0x40000 ForceBold.
    int flags = p.isSymbol() ? 4 : 32;
    if (p.isFixedPitch()) flags |= 1;
    if (p.isSerif()) flags |= 2;
    if (p.isScript()) flags |= 8;
    if (m_style & kFontItalic) flags |= 0x40;
    if (m_style & kFontBold) flags |= 0x40000; // ForceBold
    m_descriptor->setInteger("Flags", flags);
    m_descriptor->set("FontBBox", numbers({p.bbox(0), p.bbox(1), p.bbox(2), p.bbox(3)}));
    m_descriptor->setDouble("ItalicAngle", p.italicAngle());
    m_descriptor->setInteger("Ascent", int32_t(std::lround(p.ascent())));
    m_descriptor->setInteger("Descent", int32_t(std::lround(p.descent())));
    m_descriptor->setInteger("CapHeight", int32_t(std::lround(p.capHeight())));
    // StemV is a fixed value chosen by the style, not measured from the glyphs.
    m_descriptor->setInteger("StemV", (m_style & kFontBold) ? 120 : 80);
    m_repository.addObject(m_descriptor);

    auto systemInfo = makeRef<PdfDictionary>();
    systemInfo->setString("Registry", "Adobe");
    systemInfo->setString("Ordering", "Identity");
    systemInfo->setInteger("Supplement", 0);

    m_cidFont = makeRef<PdfDictionary>(resolver);
    m_cidFont->setName("Type", "Font");
    m_cidFont->setName("Subtype", p.isCff() ? "CIDFontType0" : "CIDFontType2");
    m_cidFont->setName("BaseFont", base);
    m_cidFont->set("CIDSystemInfo", systemInfo);
    // Each dictionary is added to the repository before the next one reads its number() to refer
    // to it: descriptor, then CID font, then the Type0 font.
    m_cidFont->setReference("FontDescriptor", m_descriptor->number());
    m_cidFont->setInteger("DW", 1000);
    // With Identity the CID equals the TrueType glyph index; the key is left out for CFF programs.
    if (!p.isCff()) m_cidFont->setName("CIDToGIDMap", "Identity");
    m_repository.addObject(m_cidFont);

    m_type0 = makeRef<PdfDictionary>(resolver);
    m_type0->setName("Type", "Font");
    m_type0->setName("Subtype", "Type0");
    m_type0->setName("BaseFont", base);
    // Identity-H takes two-byte codes as CIDs, which is the form processString writes.
    m_type0->setName("Encoding", "Identity-H");
    auto descendants = makeRef<PdfArray>(resolver);
    descendants->addReference(m_cidFont->number());
    m_type0->set("DescendantFonts", descendants);
    m_repository.addObject(m_type0);
}

// Codes are big-endian glyph indexes, e.g. glyph 0x0123 gives bytes 0x01 0x23; glyphs above 0xFFFF
// become 0 so every character takes two bytes. Only the first character seen for a glyph is kept
// as its text, and glyph 0 is never recorded.
std::string PdfEditableFontData::processString(std::string_view utf8, bool addToSubset) {
    std::lock_guard<std::mutex> lock(m_lock);
    std::string codes;
    for (char32_t c : PdfUtils::utf8ToUtf32(utf8)) {
        uint32_t glyph = m_program->glyphForUnicode(c);
        if (glyph > 0xFFFF) glyph = 0;
        codes += char(glyph >> 8);
        codes += char(glyph & 0xFF);
        if (addToSubset && glyph != 0 && !m_charSet.count(uint16_t(glyph))) {
            m_charSet[uint16_t(glyph)] = std::u32string(1, c);
            m_hasNew = true;
        }
    }
    return codes;
}

// True for an empty string; false as soon as one character has no glyph.
bool PdfEditableFontData::canShow(std::string_view utf8) const {
    for (char32_t c : PdfUtils::utf8ToUtf32(utf8))
        if (m_program->glyphForUnicode(c) == 0) return false;
    return true;
}

// Advances are in 1/1000 em and scaling is a percentage, hence the 100000 divisor: size 10,
// scaling 100 and advance 600 give 6. Character spacing is added only for glyphs with a positive
// width, word spacing only for a space that is not the last character.
double PdfEditableFontData::textWidth(std::string_view utf8, double fontSize, double characterSpacing,
                                      double wordSpacing, double horizontalScaling) const {
    if (utf8.empty() || !(fontSize > 0)) return 0;
    const double k = fontSize * horizontalScaling / 100000.0;
    const std::u32string text = PdfUtils::utf8ToUtf32(utf8);
    double sum = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const double w = k * m_program->advanceWidth(m_program->glyphForUnicode(text[i]));
        if (w > 0) sum += w + characterSpacing;
        if (text[i] == U' ' && i + 1 < text.size()) sum += wordSpacing;
    }
    return sum;
}

// Does nothing until processString has recorded a new glyph; each run replaces the old /ToUnicode
// and font file objects instead of adding alongside them.
void PdfEditableFontData::updateFont() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_hasNew) return;
    std::vector<std::pair<uint16_t, std::u32string>> map(m_charSet.begin(), m_charSet.end());
    auto toUnicode = makeRef<PdfStream>();
    toUnicode->setDecodedData(PdfCMap::createToUnicodeData(map, kSubsetTag));
    if (int32_t old = m_type0->getReferenceNumber("ToUnicode"); old != kUndefined)
        m_repository.removeObject(old);
    m_type0->setReference("ToUnicode", m_repository.addObject(toUnicode));

    std::vector<uint32_t> glyphs;
    for (const auto& entry : m_charSet)
        glyphs.push_back(entry.first);
    std::string program = m_program->subset(glyphs);
    // CFF programs go into FontFile3 with Subtype OpenType, TrueType ones into FontFile2; any old
    // stream under the key is removed before a new one is added.
    const char* key = m_program->isCff() ? "FontFile3" : "FontFile2";
    if (int32_t old = m_descriptor->getReferenceNumber(key); old != kUndefined)
        m_repository.removeObject(old);
    if (!program.empty()) {
        auto file = makeRef<PdfStream>();
        if (m_program->isCff()) file->dictionary()->setName("Subtype", "OpenType");
        file->setDecodedData(std::move(program));
        m_descriptor->setReference(key, m_repository.addObject(file));
    } else {
        m_descriptor->remove(key); // the reader substitutes; widths and /ToUnicode still hold
    }

    // /W: runs of consecutive glyph indexes share one array.
    auto widths = makeRef<PdfArray>();
    Ref<PdfArray> run;
    // Starting at -2 means no glyph can equal previous + 1 on the first pass, so the first glyph
    // always opens a run and run is set before it is used. Glyphs 3, 4, 5, 9 give [3 [w3 w4 w5] 9
    // [w9]].
    int64_t previous = -2;
    for (uint32_t g : glyphs) {
        if (int64_t(g) != previous + 1) {
            widths->add(int32_t(g));
            run = makeRef<PdfArray>();
            widths->add(run);
        }
        run->add(double(std::lround(m_program->advanceWidth(g))));
        previous = g;
    }
    m_cidFont->set("W", widths);
    m_hasNew = false;
}

// ---- the provider -------------------------------------------------------------------------------

PdfFontProvider::PdfFontProvider() = default;
PdfFontProvider::~PdfFontProvider() = default;

// One provider per document; the repository pointer is refreshed under the lock on every call.
PdfFontProvider& PdfFontProvider::of(PdfDocument& document) {
    PdfFontProvider& provider = document.store<PdfFontProvider>();
    std::lock_guard<std::mutex> lock(provider.m_lock);
    provider.m_repository = &document.repository();
    return provider;
}

// Requires installedFontFamilies() to be sorted for binary_search. Failed lookups are not cached,
// so a miss is searched again next time.
PdfEditableFontData* PdfFontProvider::searchFontData(const std::string& family, uint8_t style) {
    if (family.empty() || !m_repository) return nullptr;
    std::lock_guard<std::mutex> lock(m_lock);
    const auto key = std::make_pair(family, style);
    if (auto it = m_cache.find(key); it != m_cache.end()) return it->second.get();
    const std::vector<std::string> families = installedFontFamilies();
    if (!std::binary_search(families.begin(), families.end(), family)) return nullptr;

    // A match is rejected when fontconfig returns a different family, so only the named family is
    // ever loaded.
    auto load = [&](bool bold, bool italic) -> std::unique_ptr<PdfFontProgram> {
        PdfFontRequest request;
        request.family = family;
        request.bold = bold;
        request.italic = italic;
        PdfFontMatch match = matchInstalledFont(request);
        if (!match.found || match.family != family) return nullptr;
        return PdfFontProgram::fromFile(match.path, match.index);
    };
    const bool bold = style & kFontBold;
    std::unique_ptr<PdfFontProgram> program = load(bold, style & kFontItalic);
    if (!program) return nullptr;
    bool emulateBold = false;
    // Bold is emulated when the bold and regular requests load the same program, i.e. no real bold
    // face is installed.
    if (bold) {
        std::unique_ptr<PdfFontProgram> regular = load(false, style & kFontItalic);
        emulateBold = regular && regular->sameProgram(*program);
    }
    auto data =
        std::make_unique<PdfEditableFontData>(*m_repository, std::move(program), family, style, emulateBold);
    PdfEditableFontData* result = data.get();
    m_cache.emplace(key, std::move(data));
    return result;
}

// Names containing Times New Roman or Courier map to those families; any name containing Arial
// gives Arial; otherwise pitchAndFamily 16 gives Times New Roman, 1 gives Courier New, and
// anything else Arial. "TimesNewRoman" comes back without spaces.
std::string PdfFontProvider::fallbackFamily(const std::string& name, uint8_t pitchAndFamily) {
    if (name.find("Times New Roman") != std::string::npos || name.find("TimesNewRoman") != std::string::npos)
        return "TimesNewRoman";
    if (name.find("Courier") != std::string::npos) return "Courier";
    if (name.find("Arial") == std::string::npos) {
        if (pitchAndFamily == 16) return "Times New Roman";
        if (pitchAndFamily == 1) return "Courier New";
    }
    return "Arial";
}

// Tries, in order, the requested family (Times New Roman when empty), the fallback family, the
// family fontconfig offers for the fallback, then fontconfig's sans-serif family; the last result
// is returned even when null.
PdfEditableFontData* PdfFontProvider::findFontData(const std::string& name, uint8_t style,
                                                   uint8_t pitchAndFamily) {
    const std::string requested = name.empty() ? "Times New Roman" : name;
    if (PdfEditableFontData* data = searchFontData(requested, style)) return data;
    std::string fallback = name.empty() ? requested : fallbackFamily(requested, pitchAndFamily);
    // Turns the spaceless form from fallbackFamily into the installed family name.
    if (fallback == "TimesNewRoman") fallback = "Times New Roman";
    if (PdfEditableFontData* data = searchFontData(fallback, style)) return data;
    // The stand-in families are seldom installed under their own names here: take the family
    // fontconfig offers for them (a metric-compatible one when there is one).
    PdfFontRequest request;
    request.family = fallback;
    request.bold = style & kFontBold;
    request.italic = style & kFontItalic;
    PdfFontMatch match = matchInstalledFont(request);
    if (match.found && !match.family.empty())
        if (PdfEditableFontData* data = searchFontData(match.family, style)) return data;
    request.family = "sans-serif";
    match = matchInstalledFont(request);
    if (match.found && !match.family.empty()) return searchFontData(match.family, style);
    return nullptr;
}

// Runs updateFont on every cached font under the provider lock; each font also takes its own lock.
void PdfFontProvider::updateFonts() {
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto& entry : m_cache)
        entry.second->updateFont();
}

// Destroys every cached font, so pointers returned earlier by searchFontData or findFontData no
// longer point to live objects.
void PdfFontProvider::clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_cache.clear();
}

} // namespace pdf
