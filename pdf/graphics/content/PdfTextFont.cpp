/*
 * Reads a font dictionary into the code-to-width tables that decode uses to split shown strings
 * into glyphs. create always returns a font, but readSimple runs only when the object yields a
 * dictionary. Type0 fonts decode two bytes per glyph, with widths from the first descendant's /W
 * and /DW; other subtypes decode one byte per glyph, with widths from /FirstChar and /Widths. For
 * Type 3 fonts it also keeps the font matrix, /CharProcs, /Resources and the glyph names from
 * /Encoding /Differences, which decode attaches to glyphs and charProc looks up.
 */
#include "pdf/graphics/content/PdfTextFont.h"

#include <algorithm>
#include <cmath>

namespace pdf {

PdfTextFont::PdfTextFont(Ref<PdfDictionary> dict) : m_dict(std::move(dict)) {}

std::shared_ptr<PdfTextFont> PdfTextFont::create(const Ref<PdfBase>& fontObject, PdfDocument*) {
    Ref<PdfDictionary> dict;
    if (fontObject) dict = fontObject->dictionaryOf();
    // The constructor is protected, so std::make_shared cannot reach it.
    std::shared_ptr<PdfTextFont> font(new PdfTextFont(dict));
    // Without a dictionary the width table stays empty, and decode gives every glyph width 0.
    if (dict) font->readSimple();
    return font;
}

void PdfTextFont::readSimple() {
    std::string subtype = m_dict->getName("Subtype");
    m_type3 = subtype == "Type3";
    m_twoByte = subtype == "Type0";
    if (m_type3) {
        PdfMatrix fm = m_dict->getMatrix("FontMatrix");
        // A singular /FontMatrix is ignored and the default 0.001 scale stays.
        if (fm.isInvertible()) m_fontMatrix = fm;
        m_charProcs = m_dict->getDictionary("CharProcs");
        m_resources = m_dict->getDictionary("Resources");
        m_names.assign(256, std::string());
        if (auto enc = m_dict->getDictionary("Encoding")) {
            if (auto diffs = enc->getArray("Differences")) {
                int code = 0;
                for (size_t i = 0; i < diffs->count(); ++i) {
                    auto v = diffs->get(i);
                    if (!v) continue;
                    // A number sets the next code and each name takes one code, so [65 /A /B]
                    // names codes 65 and 66. Clamping to 256 makes a too-large number stop later
                    // names.
                    if (v->isNumber()) code = std::clamp(v->asNumber()->intValue(), 0, 256);
                    else if (v->asName() && code < 256) m_names[code++] = v->asName()->name();
                }
            }
        }
    }
    if (m_twoByte) {
        // Composite fonts: widths from the descendant's /W and /DW (ISO 32000-1 §9.7.4.3), CIDs = codes.
        auto desc = m_dict->getArray("DescendantFonts");
        auto cid = desc ? desc->getDictionary(0) : nullptr;
        // /DW is in thousandths, so the default 1000 gives 1.0.
        m_defaultWidth = (cid ? cid->getDouble("DW", 1000) : 1000) / 1000.0;
        if (auto w = cid ? cid->getArray("W") : nullptr) {
            size_t i = 0;
            while (i + 1 < w->count()) {
                // /W entries are either first [w1 w2 ...] or first last w. For example, [10 [500
                // 600]] gives codes 10 and 11 the widths 0.5 and 0.6, and [20 30 250] gives codes
                // 20..30 the width 0.25.
                int64_t first = w->getInteger(i, -1);
                // Parsing stops at the first entry that is not a CID in 0..65535.
                if (first < 0 || first > 65535) break;
                if (auto list = w->getArray(i + 1)) {
                    for (size_t k = 0; k < list->count() && first + int64_t(k) <= 65535; ++k) {
                        size_t c = size_t(first + k);
                        // Gaps are filled with -1 so decode can tell unset codes apart and use the
                        // default width for them.
                        if (m_widths.size() <= c) m_widths.resize(c + 1, -1);
                        m_widths[c] = list->getDouble(k) / 1000.0;
                    }
                    i += 2;
                } else if (i + 2 < w->count()) {
                    // last is capped at 65535; when it is below first, the loop does nothing.
                    int64_t last = std::min<int64_t>(w->getInteger(i + 1, -1), 65535);
                    double width = w->getDouble(i + 2) / 1000.0;
                    for (int64_t c = first; c <= last && c - first < 65536; ++c) {
                        if (int64_t(m_widths.size()) <= c) m_widths.resize(size_t(c) + 1, -1);
                        m_widths[size_t(c)] = width;
                    }
                    i += 3;
                } else {
                    break;
                }
            }
        }
        return;
    }
    // Simple fonts: a 256-entry table, with codes outside /Widths at width 0.
    int first = std::clamp(m_dict->getInteger("FirstChar", 0), 0, 255);
    m_widths.assign(256, 0.0);
    if (auto widths = m_dict->getArray("Widths")) {
        // Type 3 widths are in glyph space and are scaled by the font matrix's a; other widths are
        // thousandths, so 500 gives 0.5.
        double scale = m_type3 ? m_fontMatrix.a : 0.001;
        // Entries that would fall past code 255 are dropped.
        for (size_t i = 0; i < widths->count() && first + i < 256; ++i) m_widths[first + i] = widths->getDouble(i) * scale;
    }
}

void PdfTextFont::decode(std::string_view bytes, std::vector<PdfTextGlyph>& out) const {
    out.clear();
    if (m_twoByte) {
        // A trailing odd byte makes no glyph.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            PdfTextGlyph g;
            g.code = (unsigned char)bytes[i] << 8 | (unsigned char)bytes[i + 1];
            g.glyphIndex = g.code;
            g.byteCount = 2;
            // A code beyond the table or still marked -1 takes /DW.
            g.width = g.code < m_widths.size() && m_widths[g.code] >= 0 ? m_widths[g.code] : m_defaultWidth;
            out.push_back(g);
        }
        return;
    }
    for (unsigned char c : bytes) {
        PdfTextGlyph g;
        g.code = c;
        g.glyphIndex = c;
        g.width = c < m_widths.size() ? m_widths[c] : 0;
        // Word spacing applies only to single-byte code 32.
        g.wordSpace = c == 32;
        if (m_type3 && c < m_names.size()) g.name = m_names[c];
        out.push_back(g);
    }
}

Ref<PdfStream> PdfTextFont::charProc(const std::string& name) const {
    if (!m_charProcs || name.empty()) return nullptr;
    return m_charProcs->getStream(name);
}

} // namespace pdf
