/*
 * Turns the bytes of a shown string into PdfGlyph records: code, CID, glyph index in the drawing
 * face, advance, vertical metrics and Unicode text. Simple fonts read one byte per code through
 * per-code tables; a simple font with a CMap may instead take two-byte GBK codes. Composite fonts
 * read codes through their CMap, or two bytes each under Identity. glyphIndexForCid and
 * substituteScale fill two lazily built caches under m_cacheMutex, which lets const decode calls
 * run concurrently.
 */
#include "pdf/fonts/PdfFont.h"

#include "pdf/fonts/PdfCMap.h"
#include "pdf/fonts/PdfEncoding.h"
#include "pdf/fonts/PdfFontSubstitution.h"
#include "pdf/fonts/platform/PdfFontFace.h"

#include <cmath>

namespace pdf {

PdfFont::PdfFont() {
    // m_simpleScale has no member initializer, so every code starts at scale 1 (drawn unstretched)
    // until the loader changes it.
    std::fill(std::begin(m_simpleScale), std::end(m_simpleScale), 1.0f);
}
PdfFont::~PdfFont() = default;

std::string PdfFont::typeName() const {
    switch (m_type) {
    case PdfFontType::Type1:
        return "Type1";
    case PdfFontType::MMType1:
        return "MMType1";
    case PdfFontType::TrueType:
        return "TrueType";
    case PdfFontType::Type3:
        return "Type3";
    case PdfFontType::CIDFontType0:
        return "Type0 (CIDFontType0)";
    case PdfFontType::CIDFontType2:
        return "Type0 (CIDFontType2)";
    case PdfFontType::Unknown:
        break;
    }
    // For an unknown kind, the dictionary's own /Subtype is reported, or "Type1" when it has none.
    std::string subtype = m_dictionary ? m_dictionary->getName("Subtype") : std::string();
    return subtype.empty() ? "Type1" : subtype;
}

std::string PdfFont::encodingName() const {
    if (m_composite) return m_cmapName.empty() ? "Identity-H" : m_cmapName;
    // A Type 3 font without an explicit base has no table, so it reports only whether /Differences
    // exist.
    if (m_type == PdfFontType::Type3 && m_encoding && m_encoding->isImplicitBase())
        return m_encoding->hasDifferences() ? "Differences" : "none";
    std::string name = m_encoding ? m_encoding->describe() : std::string("built-in");
    // A simple font read through a CMap appends that CMap's name, for example "built-in read as "
    // plus m_cmapName.
    if (m_cmap) name += " read as " + m_cmapName;
    return name;
}

bool PdfFont::isItalic() const {
    // 0x40 is the descriptor's Italic flag; a nonzero italic angle also counts as italic.
    return m_italicAngle != 0 || (m_flags & 0x40u);
}
bool PdfFont::isBold() const {
    return weight() >= 600;
}
int PdfFont::weight() const {
    // 0x40000 is the descriptor's ForceBold flag, which counts as weight 700 and so as bold, since
    // the threshold is 600.
    return (m_flags & 0x40000u) ? 700 : m_fontWeight;
}

std::string PdfFont::glyphName(uint32_t code) const {
    if (!m_encoding || code > 255) return ".notdef";
    return m_encoding->glyphName(uint8_t(code));
}

Ref<PdfStream> PdfFont::charProc(uint32_t code) const {
    if (!m_charProcs || code > 255) return nullptr;
    // /CharProcs is keyed by glyph name, so the code goes through the encoding first.
    return m_charProcs->getStream(glyphName(code));
}

double PdfFont::glyphWidth(uint32_t codeOrCid) const {
    if (m_composite) {
        // m_cidWidths is dense by CID. A CID past its end takes the default width, or the average
        // width when the default is 0 and an average is known.
        if (codeOrCid < m_cidWidths.size()) return m_cidWidths[codeOrCid];
        if (m_defaultWidth == 0 && m_avgWidth != 0) return m_avgWidth;
        return m_defaultWidth;
    }
    // Example: /FirstChar 32 and code 65 give index 33. A code below FirstChar or past the array
    // takes /MissingWidth.
    int64_t index = int64_t(codeOrCid) - m_firstChar;
    if (index >= 0 && size_t(index) < m_widths.size()) return m_widths[size_t(index)];
    return m_missingWidth;
}

uint32_t PdfFont::glyphIndexForCid(uint32_t cid, const std::u32string& unicode) const {
    if (!m_face) return 0;
    // Maps CID, then the first code point of its text, through the face's cmap. A CID with no text
    // caches glyph 0. Entries stop being stored at 70000, and later misses are computed on every
    // call.
    if (m_mapByUnicode) {
        std::lock_guard<std::mutex> lock(m_cacheMutex);
        auto it = m_unicodeGlyphCache.find(cid);
        if (it != m_unicodeGlyphCache.end()) return it->second;
        uint32_t gid = unicode.empty() ? 0 : m_face->glyphForUnicode(unicode[0]);
        if (m_unicodeGlyphCache.size() < 70000) m_unicodeGlyphCache.emplace(cid, gid);
        return gid;
    }
    // TrueType descendants, and faces that are not CID-keyed CFF, use /CIDToGIDMap unless it is
    // identity. A CID past the table gives glyph 0.
    if (m_type == PdfFontType::CIDFontType2 || !m_faceIsCidKeyedCff) {
        if (!m_cidToGidIdentity) return cid < m_cidToGid.size() ? m_cidToGid[cid] : 0;
    }
    return cid; // identity, and CID-keyed CFF (FreeType indexes those glyphs by CID)
}

void PdfFont::decode(std::string_view bytes, std::vector<PdfGlyph>& glyphs) const {
    if (!m_composite) {
        glyphs.reserve(glyphs.size() + bytes.size());
        for (size_t pos = 0; pos < bytes.size(); ++pos) {
            auto c = static_cast<unsigned char>(bytes[pos]);
            // The pair path is taken only for a lead byte of at least 0x81 with a following byte;
            // a shorter code falls through to the one-byte path below.
            if (m_cmap && c >= 0x81 && pos + 1 < bytes.size()) {
                // A simple font read as GBK: two bytes make one glyph as wide as both bytes.
                PdfCMap::Code code = m_cmap->next(bytes, pos);
                if (code.length == 2) {
                    PdfGlyph g;
                    g.code = code.code;
                    g.codeLength = 2;
                    g.cid = code.cid;
                    if (m_orderingUnicode && g.cid < m_orderingUnicode->size() && (*m_orderingUnicode)[g.cid])
                        g.unicode = std::u32string(1, (*m_orderingUnicode)[g.cid]);
                    g.glyphIndex = glyphIndexForCid(g.cid, g.unicode);
                    // The pair's width is the sum of both bytes' simple-font widths. Example: 500
                    // and 500 give 1.0.
                    g.width =
                        (glyphWidth(c) + glyphWidth(static_cast<unsigned char>(bytes[pos + 1]))) / 1000.0;
                    glyphs.push_back(std::move(g));
                    // This skips the trail byte; the loop's own increment passes the lead byte.
                    ++pos;
                    continue;
                }
            }
            PdfGlyph g;
            g.code = g.cid = c;
            g.codeLength = 1;
            g.glyphIndex = m_simpleGlyphs[c];
            g.hScale = m_simpleScale[c];
            double w = glyphWidth(c);
            // Type 3 widths go through the font matrix. Example: 500 with a = 0.001 gives 0.5.
            // Other fonts divide by 1000.
            g.width = m_type == PdfFontType::Type3 ? w * m_fontMatrix.a : w / 1000.0;
            g.isWordSpace = c == 32;
            if (m_toUnicode) {
                g.unicode = m_toUnicode->lookupText(c, 1);
                // Some producers write two-byte codes into the map of a one-byte font.
                if (g.unicode.empty()) g.unicode = m_toUnicode->lookupText(c, 2);
            }
            // When /ToUnicode has no text, the per-code text built at load time is used.
            if (g.unicode.empty()) g.unicode = m_simpleUnicode[c];
            glyphs.push_back(std::move(g));
        }
        return;
    }
    size_t pos = 0;
    while (pos < bytes.size()) {
        PdfGlyph g;
        if (m_cmap) {
            PdfCMap::Code code = m_cmap->next(bytes, pos);
            g.code = code.code;
            g.codeLength = code.length;
            g.cid = code.cid;
        } else {
            // Identity: two bytes per code; a final odd byte is dropped.
            if (pos + 1 >= bytes.size()) break;
            g.code = g.cid =
                (uint32_t(static_cast<uint8_t>(bytes[pos])) << 8) | static_cast<uint8_t>(bytes[pos + 1]);
            g.codeLength = 2;
        }
        // The position advances by the code length after the CMap call.
        pos += size_t(g.codeLength);
        g.isWordSpace = g.codeLength == 1 && g.code == 32;
        if (m_toUnicode) g.unicode = m_toUnicode->lookupText(g.code, g.codeLength);
        // CIDs without /ToUnicode text take the ordering's table; a 0 entry there means no text.
        if (g.unicode.empty() && m_orderingUnicode && g.cid < m_orderingUnicode->size() &&
            (*m_orderingUnicode)[g.cid])
            g.unicode = std::u32string(1, (*m_orderingUnicode)[g.cid]);
        // The glyph index is computed after the text, because Unicode-mapped faces need the text
        // to find the glyph.
        g.glyphIndex = glyphIndexForCid(g.cid, g.unicode);
        g.width = glyphWidth(g.cid) / 1000.0;
        // Vertical glyphs keep scale 1; only horizontal substituted glyphs are stretched to the
        // document width.
        if (m_substituted && !m_vertical) g.hScale = substituteScale(g.glyphIndex, g.width * 1000);
        if (m_vertical) {
            // m_cidVertical holds three values per CID. Example: CID 10 reads entries 30, 31 and
            // 32.
            size_t at = size_t(g.cid) * 3;
            if (at + 2 < m_cidVertical.size() && !std::isnan(m_cidVertical[at])) {
                g.vAdvance = m_cidVertical[at] / 1000.0;
                g.vx = m_cidVertical[at + 1] / 1000.0;
                g.vy = m_cidVertical[at + 2] / 1000.0;
            } else {
                // Without a /W2 entry, the defaults apply: with -1000 and 880 this gives vAdvance
                // -1, vx half the width, and vy 0.88.
                g.vAdvance = m_defaultW1 / 1000.0;
                g.vx = g.width / 2;
                g.vy = m_defaultVy / 1000.0;
            }
        }
        glyphs.push_back(std::move(g));
    }
}

float PdfFont::substituteScale(uint32_t glyph, double width) const {
    // Glyph 0, a width that is not positive (including NaN), or no face leaves the glyph unscaled.
    if (!m_face || !glyph || !(width > 0)) return 1;
    double advance;
    {
        std::lock_guard<std::mutex> lock(m_cacheMutex);
        auto it = m_faceAdvances.find(glyph);
        // The face's advance is fetched once per glyph and kept under the lock, since several
        // threads may decode at once.
        if (it == m_faceAdvances.end()) it = m_faceAdvances.emplace(glyph, m_face->advanceWidth(glyph)).first;
        advance = it->second;
    }
    return substituteScaleFor(width, advance);
}

std::vector<PdfGlyph> PdfFont::decode(std::string_view bytes) const {
    std::vector<PdfGlyph> glyphs;
    decode(bytes, glyphs);
    return glyphs;
}

} // namespace pdf
