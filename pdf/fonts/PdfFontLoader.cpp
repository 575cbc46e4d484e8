// Reading a font dictionary into a PdfFont: kind, names, descriptor, encoding or CMap, widths,
// /ToUnicode, the font program or a substitute, and the code -> glyph tables.
#include "pdf/base/PdfException.h"
#include "pdf/base/PdfUtils.h"
#include "pdf/fonts/PdfCMap.h"
#include "pdf/fonts/PdfEncoding.h"
#include "pdf/fonts/PdfEncodingData.h"
#include "pdf/fonts/PdfFont.h"
#include "pdf/fonts/PdfFontSubstitution.h"
#include "pdf/fonts/platform/PdfFontFace.h"
#include "pdf/fonts/platform/PdfFontMatcher.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfResources.h"

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

namespace pdf {

namespace {

constexpr size_t kMaxProgramBytes = size_t(64) << 20;
constexpr uint32_t kMaxCid = 65535;

// The per-document store of fonts, keyed by object number (direct dictionaries by themselves).
struct PdfFontStore {
    std::mutex mutex;
    std::map<int32_t, Ref<PdfFont>> byNumber;
    std::map<const PdfDictionary*, std::pair<Ref<PdfDictionary>, Ref<PdfFont>>> direct;
};

// Compares the whole BaseFont against fixed name lists: TrueType fonts are checked only against
// the Courier New forms with comma styles, all others against the four Courier names plus
// "CourierNew". A match gives every code a 600-unit width when the font has no /Widths.
bool isCourierName(std::string_view baseFont, bool trueType) {
    static const char* const type1[] = {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique",
                                        "CourierNew"};
    static const char* const tt[] = {"CourierNew", "CourierNew,Bold", "CourierNew,Italic",
                                     "CourierNew,BoldItalic"};
    if (trueType) {
        for (auto n : tt)
            if (baseFont == n) return true;
        return false;
    }
    for (auto n : type1)
        if (baseFont == n) return true;
    return false;
}

// The 14 standard names and their usual aliases (widths come from the metric-compatible installed
// faces, so only the membership matters here).
bool isStandardFontName(std::string_view name) {
    // This is a prefix test, so "TimesNewRoman,Bold" or "Arial-BoldMT" also count as standard.
    static const char* const prefixes[] = {"Courier", "Helvetica", "Times",
                                           "Arial",   "Symbol",    "ZapfDingbats"};
    for (auto p : prefixes) {
        if (name.substr(0, std::strlen(p)) == p) return true;
    }
    return false;
}

// Finds the code whose Mac Roman glyph name equals the given name by a linear scan over 256 codes;
// returns -1 when no code has that name.
int macRomanCode(const std::string& name) {
    for (int c = 0; c < 256; ++c) {
        const char* n = encoding_data::kMacRoman[c];
        if (n && name == n) return c;
    }
    return -1;
}

// Decodes the font program up to kMaxProgramBytes; an abort while decoding gives an empty string,
// which loadProgram treats as a broken program.
std::string programBytes(const Ref<PdfStream>& stream) {
    if (!stream) return {};
    try {
        return stream->decodedData(true, kMaxProgramBytes);
    } catch (const PdfAbortException&) {
        return {};
    }
}

// Reads a number object, falling back to def for a missing object, a non-number, or an infinite or
// NaN value.
double numberOf(const Ref<PdfBase>& v, double def) {
    if (auto* n = v ? v->asNumber() : nullptr) {
        double d = n->doubleValue();
        return std::isfinite(d) ? d : def;
    }
    return def;
}

} // namespace

class PdfFontLoader {
public:
    static Ref<PdfFont> load(const Ref<PdfDictionary>& dict, int32_t number);

private:
    static void readDescriptor(PdfFont& f, const Ref<PdfDictionary>& descriptor);
    static void readSimpleWidths(PdfFont& f, const PdfDictionary& dict);
    static void readCidWidths(PdfFont& f, const PdfDictionary& cidFont);
    static void readCidVertical(PdfFont& f, const PdfDictionary& cidFont);
    static void readCidToGid(PdfFont& f, const PdfDictionary& cidFont);
    static bool readCMap(PdfFont& f, const Ref<PdfBase>& encoding);
    static void loadProgram(PdfFont& f, const Ref<PdfDictionary>& descriptor);
    static void substitute(PdfFont& f);
    static void buildSimpleTables(PdfFont& f);
};

// Builds the whole PdfFont in a fixed order: descriptor first, then ToUnicode, then the encoding
// or CMap, then the program or a substitute, and last the simple widths and glyph tables.
// readSimpleWidths and buildSimpleTables need m_face. readCidVertical needs m_vertical from
// readCMap. A dictionary with neither /Subtype nor /BaseFont, or any non-Type3 font without
// /BaseFont, gives null.
Ref<PdfFont> PdfFontLoader::load(const Ref<PdfDictionary>& dict, int32_t number) {
    std::string subtype = dict->getName("Subtype");
    bool hasBaseFont = dict->contains("BaseFont");
    if (subtype.empty() && !hasBaseFont) return nullptr;
    if (subtype != "Type3" && !hasBaseFont) return nullptr;

    Ref<PdfFont> font(new PdfFont());
    PdfFont& f = *font;
    f.m_dictionary = dict;
    f.m_objectNumber = number;
    f.m_baseFont = dict->getName("BaseFont");
    if (f.m_baseFont.empty()) f.m_baseFont = dict->getString("BaseFont");
    // "ABCDEF+Name": a six-letter upper-case tag before the plus sign.
    f.m_name = f.m_baseFont;
    // Example: "ABCDEF+Arial" gives the tag "ABCDEF" and the name "Arial"; "abcdef+Arial" fails
    // the upper-case test and keeps the full name.
    if (f.m_baseFont.size() >= 7 && f.m_baseFont[6] == '+') {
        bool tag = true;
        for (int i = 0; i < 6; ++i)
            tag = tag && std::isupper(static_cast<unsigned char>(f.m_baseFont[size_t(i)]));
        if (tag) {
            f.m_subsetTag = f.m_baseFont.substr(0, 6);
            f.m_name = f.m_baseFont.substr(7);
        }
    }

    Ref<PdfDictionary> fontDict = dict; // the dictionary holding widths and the descriptor
    // For Type0 the first descendant CIDFont supplies the subtype, CIDSystemInfo, widths and
    // descriptor. Only the outer dictionary supplies /Encoding and /ToUnicode, and without a
    // descendant the font is not built.
    if (subtype == "Type0") {
        f.m_composite = true;
        Ref<PdfArray> descendants = dict->getArray("DescendantFonts");
        Ref<PdfDictionary> cidFont = descendants ? descendants->getDictionary(0) : nullptr;
        if (!cidFont) return nullptr;
        fontDict = cidFont;
        // Any descendant subtype other than "CIDFontType0" is taken as CIDFontType2.
        f.m_type = cidFont->getName("Subtype") == "CIDFontType0" ? PdfFontType::CIDFontType0
                                                                 : PdfFontType::CIDFontType2;
        if (auto info = cidFont->getDictionary("CIDSystemInfo")) {
            f.m_registry = info->getBytes("Registry");
            f.m_ordering = info->getBytes("Ordering");
            f.m_supplement = info->getInteger("Supplement", 0);
        }
    } else if (subtype == "Type1") {
        f.m_type = PdfFontType::Type1;
    } else if (subtype == "MMType1") {
        f.m_type = PdfFontType::MMType1;
    } else if (subtype == "TrueType") {
        f.m_type = PdfFontType::TrueType;
    } else if (subtype == "Type3") {
        f.m_type = PdfFontType::Type3;
    } else {
        f.m_type = PdfFontType::Unknown; // behaves as Type 1
    }

    Ref<PdfDictionary> descriptor = fontDict->getDictionary("FontDescriptor");
    readDescriptor(f, descriptor);

    // A ToUnicode stream that fails to decode within 16 MiB is skipped, leaving m_toUnicode unset.
    if (Ref<PdfStream> toUnicode = dict->getStream("ToUnicode")) {
        try {
            f.m_toUnicode = PdfCMap::parse(toUnicode->decodedData(true, size_t(16) << 20));
        } catch (const PdfAbortException&) {
        }
    }

    if (f.m_composite) {
        if (!readCMap(f, dict->get("Encoding"))) {
            // An encoding that cannot be read: two-byte identity keeps strings readable.
            f.m_cmap = nullptr;
            f.m_cmapName = "Identity-H";
        }
        readCidWidths(f, *fontDict);
        readCidVertical(f, *fontDict);
        readCidToGid(f, *fontDict);
        // The Unicode table comes from the font's own Adobe ordering first, then from the ordering
        // of the CMap in use. The CMap's ordering also fills m_ordering when CIDSystemInfo gave
        // none.
        if (f.m_registry == "Adobe") f.m_orderingUnicode = PdfCMap::orderingUnicode(f.m_ordering);
        if (!f.m_orderingUnicode && f.m_cmap && !f.m_cmap->ordering().empty())
            f.m_orderingUnicode = PdfCMap::orderingUnicode(f.m_cmap->ordering());
        if (f.m_ordering.empty() && f.m_cmap) f.m_ordering = f.m_cmap->ordering();
    } else {
        std::string baseForDefault = f.m_name;
        f.m_encoding = PdfSimpleEncoding::fromObject(dict->get("Encoding"), baseForDefault);
        // FirstChar is clamped to 0..255, so width indexing can never start outside the one-byte
        // code range.
        f.m_firstChar = std::clamp(dict->getInteger("FirstChar", 0), 0, 255);
        if (f.m_type == PdfFontType::Type3) {
            if (auto m = dict->getArray("FontMatrix"); m && m->count() >= 6) {
                PdfMatrix matrix = m->toMatrix();
                // A singular FontMatrix is dropped and m_fontMatrix keeps its prior value.
                if (matrix.isInvertible()) f.m_fontMatrix = matrix;
            }
            f.m_charProcs = dict->getDictionary("CharProcs");
            f.m_type3Resources = dict->getDictionary("Resources");
            if (auto box = dict->getArray("FontBBox")) f.m_fontBBox = box->toRectangle();
            // Type3 fonts usually have no descriptor metrics, so the glyph box gives ascent and
            // descent. The top is kept at 0 or above and the bottom at 0 or below.
            if (f.m_ascent == 0 && f.m_descent == 0 && !f.m_fontBBox.isEmpty()) {
                f.m_ascent = std::max<double>(f.m_fontBBox.top, 0);
                f.m_descent = std::min<double>(f.m_fontBBox.bottom, 0);
            }
        }
    }

    if (f.m_type != PdfFontType::Type3) {
        loadProgram(f, descriptor);
        if (!f.m_face) substitute(f);
    }
    // Metrics that span more than 2048 units are taken as font units and scaled to 1000. Example:
    // ascent 1854 and descent -434 become about 905 and -212.
    if (f.m_ascent - f.m_descent > 2048) {
        f.m_ascent *= 1000.0 / 2048;
        f.m_descent *= 1000.0 / 2048;
    }
    // If either metric is still zero, both come from the face, as long as its ascender is
    // positive. The descender is capped at 0.
    if ((f.m_ascent == 0 || f.m_descent == 0) && f.m_face && f.m_face->ascender() > 0) {
        f.m_ascent = f.m_face->ascender();
        f.m_descent = std::min(f.m_face->descender(), 0.0);
    }
    if (!f.m_composite) {
        readSimpleWidths(f, *dict);
        buildSimpleTables(f);
        // Documents written by some Chinese tools name a Chinese system font in a simple
        // TrueType or Type 1 font without a program and show GBK bytes with it: read such strings
        // through GBK-EUC-H, as the system font they were made with would have.
        if (f.m_substituted && !f.m_programBroken && f.m_type != PdfFontType::Type3 &&
            (f.m_encoding->isImplicitBase() || f.m_encoding->base() == PdfBaseEncoding::WinAnsi) &&
            !f.m_encoding->hasDifferences()) {
            // The request is rebuilt from the name and descriptor hints with an empty ordering, so
            // only the name can yield "zh-cn" here.
            PdfSubstitutionRequest r =
                substitutionRequest(f.m_name, f.m_flags, f.m_fontWeight, f.m_italicAngle, {});
            if (r.language == "zh-cn") {
                // With the GBK CMap in place, codes are read as multi-byte GB1 CIDs and glyphs are
                // looked up through Unicode. If the predefined CMap is not available, the font
                // stays a plain simple font.
                f.m_cmap = PdfCMap::predefined("GBK-EUC-H");
                if (f.m_cmap) {
                    f.m_cmapName = "GBK-EUC-H";
                    f.m_orderingUnicode = PdfCMap::orderingUnicode("GB1");
                    f.m_mapByUnicode = true;
                }
            }
        }
    }
    return font;
}

void PdfFontLoader::readDescriptor(PdfFont& f, const Ref<PdfDictionary>& d) {
    if (!d) return;
    int64_t flags = d->getInteger("Flags", 0);
    // A Flags value equal to kUndefined is stored as 0.
    f.m_flags = flags == kUndefined ? 0u : uint32_t(flags);
    f.m_italicAngle = d->getDouble("ItalicAngle", 0);
    if (Ref<PdfDictionary> style = d->getDictionary("Style")) {
        std::string panose = style->getBytes("Panose");
        // Only the first Panose byte is kept, as the family class that substitutionRequest uses to
        // pick serif or sans-serif.
        if (!panose.empty()) f.m_familyClass = static_cast<unsigned char>(panose[0]);
    }
    if (!std::isfinite(f.m_italicAngle)) f.m_italicAngle = 0;
    Ref<PdfBase> weight = d->get("FontWeight");
    if (auto* n = weight ? weight->asNumber() : nullptr) f.m_fontWeight = n->intValue();
    // A missing, zero or negative FontWeight becomes 400.
    if (f.m_fontWeight <= 0) f.m_fontWeight = 400;
    // Signs are forced whatever the document wrote: ascent is kept positive and descent negative.
    // A descent of 0 stays 0 and so triggers the box fallback below.
    f.m_ascent = std::fabs(numberOf(d->get("Ascent"), 0));
    f.m_descent = -std::fabs(numberOf(d->get("Descent"), 0));
    f.m_missingWidth = numberOf(d->get("MissingWidth"), 0);
    f.m_avgWidth = numberOf(d->get("AvgWidth"), 0);
    if (auto box = d->getArray("FontBBox")) f.m_fontBBox = box->toRectangle();
    // Ascent and descent fall back to the font box when they are missing or have the wrong sign.
    if ((f.m_ascent == 0 || f.m_descent >= 0) && !f.m_fontBBox.isEmpty()) {
        f.m_ascent = std::max<double>(f.m_fontBBox.top, 0);
        f.m_descent = std::min<double>(f.m_fontBBox.bottom, 0);
    }
}

void PdfFontLoader::readSimpleWidths(PdfFont& f, const PdfDictionary& dict) {
    Ref<PdfArray> widths = dict.getArray("Widths");
    if (widths && !widths->empty()) {
        // Only widths for codes up to 255 are kept. Example: FirstChar 32 with 300 entries keeps
        // 224 widths.
        size_t n = std::min<size_t>(widths->count(), size_t(256 - f.m_firstChar));
        f.m_widths.resize(n);
        for (size_t i = 0; i < n; ++i)
            f.m_widths[i] = numberOf(widths->get(i), 0);
        return;
    }
    // A Type3 font without /Widths keeps an empty width table.
    if (f.m_type == PdfFontType::Type3) return;
    int lastChar = std::clamp(dict.getInteger("LastChar", 255), 0, 255);
    if (lastChar < f.m_firstChar) return;
    if (isCourierName(f.m_baseFont, f.m_type == PdfFontType::TrueType)) {
        // All Courier fonts are fixed-pitch, so every code from FirstChar to LastChar gets 600.
        f.m_widths.assign(size_t(lastChar - f.m_firstChar + 1), 600.0);
        return;
    }
    // No widths: the advances of the program drawing the font (embedded, or for the standard
    // fonts their metric-compatible installed faces).
    if (!f.m_face || (f.m_substituted && !isStandardFontName(f.m_name))) return;
    // Zeros hold the places here; buildSimpleTables later replaces each with the face advance of
    // the code's glyph, or MissingWidth.
    f.m_widths.assign(size_t(lastChar - f.m_firstChar + 1), 0.0);
    f.m_widthsFromProgram = true;
}

void PdfFontLoader::readCidWidths(PdfFont& f, const PdfDictionary& cidFont) {
    Ref<PdfBase> dw = cidFont.get("DW");
    // A DW that is missing or not a number gives 1000. The same value fills every CID gap in the
    // built table.
    f.m_defaultWidth = dw && dw->asNumber() ? dw->asNumber()->intValue() : 1000;
    Ref<PdfArray> w = cidFont.getArray("W", "Widths");
    if (!w) return;
    std::vector<double> widths;
    std::vector<bool> set;
    // Writes one CID width and grows the table with DW entries as needed. CIDs outside 0..kMaxCid
    // are dropped, and the first width given for a CID holds.
    auto put = [&](int64_t cid, double value) {
        if (cid < 0 || cid > int64_t(kMaxCid)) return;
        if (size_t(cid) >= widths.size()) {
            widths.resize(size_t(cid) + 1, double(f.m_defaultWidth));
            set.resize(size_t(cid) + 1, false);
        }
        if (set[size_t(cid)]) return; // the first width given for a CID holds
        widths[size_t(cid)] = value;
        set[size_t(cid)] = true;
    };
    int64_t first = -1, last = -1;
    bool haveFirst = false, haveLast = false;
    // W has two forms: "c [w1 w2 ...]" gives widths from c upwards, and "cfirst clast w" gives one
    // width to a range. Example: [1 [500 600] 10 12 700] sets CID 1=500, CID 2=600 and CIDs
    // 10..12=700. An array after anything other than a single number is skipped, and either form
    // resets the parse state.
    for (size_t i = 0; i < w->count(); ++i) {
        Ref<PdfBase> item = w->get(i);
        if (!item) continue;
        if (auto* arr = item->asArray()) {
            if (haveFirst && !haveLast) {
                for (size_t k = 0; k < arr->count(); ++k) {
                    Ref<PdfBase> e = arr->get(k);
                    if (e && e->asNumber()) put(first + int64_t(k), e->asNumber()->doubleValue());
                    if (first + int64_t(k) > int64_t(kMaxCid)) break;
                }
            }
            haveFirst = haveLast = false;
        } else if (auto* n = item->asNumber()) {
            if (!haveFirst) {
                first = int64_t(n->doubleValue());
                haveFirst = true;
            } else if (!haveLast) {
                last = int64_t(n->doubleValue());
                haveLast = true;
            } else {
                // The range is clamped to 0..kMaxCid. A last below first runs no loop iterations.
                int64_t lo = std::clamp<int64_t>(first, 0, kMaxCid),
                        hi = std::clamp<int64_t>(last, -1, kMaxCid);
                for (int64_t c = lo; c <= hi; ++c)
                    put(c, n->doubleValue());
                haveFirst = haveLast = false;
            }
        }
    }
    f.m_cidWidths = std::move(widths);
}

void PdfFontLoader::readCidVertical(PdfFont& f, const PdfDictionary& cidFont) {
    // DW2 is read only when it has at least two entries. Its two values are the default vertical
    // origin y (880 when unreadable) and the default vertical advance (-1000).
    if (auto dw2 = cidFont.getArray("DW2"); dw2 && dw2->count() >= 2) {
        f.m_defaultVy = dw2->getDouble(0, 880);
        f.m_defaultW1 = dw2->getDouble(1, -1000);
    }
    Ref<PdfArray> w2 = cidFont.getArray("W2");
    // Per-CID vertical metrics are kept only for vertical writing, and m_vertical is set by
    // readCMap beforehand.
    if (!w2 || !f.m_vertical) return;
    // Stores (w1, vx, vy) at index 3*cid. NaN marks an unset CID, so the first entry given for a
    // CID holds.
    auto put = [&](int64_t cid, double w1, double vx, double vy) {
        if (cid < 0 || cid > int64_t(kMaxCid)) return;
        size_t at = size_t(cid) * 3;
        if (at + 3 > f.m_cidVertical.size()) f.m_cidVertical.resize(at + 3, NAN);
        if (!std::isnan(f.m_cidVertical[at])) return;
        f.m_cidVertical[at] = w1;
        f.m_cidVertical[at + 1] = vx;
        f.m_cidVertical[at + 2] = vy;
    };
    size_t i = 0;
    // W2 entries are "c [w1 vx vy ...]" or "cfirst clast w1 vx vy". An entry that fits neither
    // form, or a truncated range entry, ends the parse and keeps what was read so far.
    while (i < w2->count()) {
        Ref<PdfBase> a = w2->get(i);
        Ref<PdfBase> b = w2->get(i + 1);
        if (!a || !a->asNumber() || !b) break;
        int64_t first = int64_t(a->asNumber()->doubleValue());
        if (auto* arr = b->asArray()) {
            for (size_t k = 0; k + 2 < arr->count() + 0 && k / 3 <= kMaxCid; k += 3)
                put(first + int64_t(k / 3), arr->getDouble(k), arr->getDouble(k + 1), arr->getDouble(k + 2));
            i += 2;
        } else if (b->asNumber() && i + 4 < w2->count()) {
            int64_t last = std::min<int64_t>(int64_t(b->asNumber()->doubleValue()), kMaxCid);
            double w1 = w2->getDouble(i + 2), vx = w2->getDouble(i + 3), vy = w2->getDouble(i + 4);
            for (int64_t c = std::max<int64_t>(first, 0); c <= last; ++c)
                put(c, w1, vx, vy);
            i += 5;
        } else {
            break;
        }
    }
}

void PdfFontLoader::readCidToGid(PdfFont& f, const PdfDictionary& cidFont) {
    Ref<PdfStream> map = cidFont.getStream("CIDToGIDMap");
    if (!map) return;
    std::string data;
    try {
        // At most 2 bytes for each of the 65536 CIDs are decoded; a decode abort leaves the
        // identity mapping.
        data = map->decodedData(true, size_t(2) * (kMaxCid + 1));
    } catch (const PdfAbortException&) {
        return;
    }
    if (data.size() % 2) return; // an odd length is ignored: identity
    f.m_cidToGid.resize(data.size() / 2);
    // Entries are big-endian 16-bit glyph ids. Example: bytes 00 05 map that CID to glyph 5.
    for (size_t i = 0; i < f.m_cidToGid.size(); ++i)
        f.m_cidToGid[i] =
            uint16_t((static_cast<uint8_t>(data[2 * i]) << 8) | static_cast<uint8_t>(data[2 * i + 1]));
    f.m_cidToGidIdentity = false;
}

bool PdfFontLoader::readCMap(PdfFont& f, const Ref<PdfBase>& encoding) {
    // A Type0 font without /Encoding is read with two-byte identity codes.
    if (!encoding) {
        f.m_cmapName = "Identity-H";
        return true;
    }
    std::string name;
    if (auto* n = encoding->asName())
        name = n->name();
    else if (auto* s = encoding->asString())
        name = s->bytes();
    if (!name.empty()) {
        f.m_cmapName = name;
        if (name == "Identity-H" || name == "Identity-V") {
            f.m_vertical = name == "Identity-V";
            return true;
        }
        // A predefined name ending in "-V" selects vertical writing. An unknown name returns
        // false, and load then falls back to Identity-H.
        f.m_vertical = name.size() > 1 && name.back() == 'V' && name[name.size() - 2] == '-';
        f.m_cmap = PdfCMap::predefined(name);
        if (!f.m_cmap) return false;
        return true;
    }
    auto* stream = const_cast<PdfBase*>(encoding.get())->asStream();
    if (!stream) return false;
    PdfDictionary* sd = stream->dictionary();
    std::shared_ptr<const PdfCMap> parent;
    // The parent named by UseCMap may be a predefined name or an embedded stream. A parent stream
    // that fails to decode is ignored.
    Ref<PdfBase> use = sd ? sd->get("UseCMap") : nullptr;
    if (use && use->asName()) {
        parent = PdfCMap::predefined(use->asName()->name());
    } else if (use && use->asStream()) {
        try {
            parent = PdfCMap::parse(
                use->asStream()->decodedData(true, size_t(16) << 20),
                [](const std::string& n, int d) { return PdfCMap::predefined(n, d); }, 1);
        } catch (const PdfAbortException&) {
        }
    }
    std::string data;
    try {
        data = stream->decodedData(true, size_t(16) << 20);
    } catch (const PdfAbortException&) {
        return false;
    }
    auto resolver = [parent](const std::string& n, int d) -> std::shared_ptr<const PdfCMap> {
        return PdfCMap::predefined(n, d);
    };
    auto cmap = PdfCMap::parse(data, resolver, 0);
    if (!cmap) return false;
    // An embedded CMap with no entries of its own is replaced by its parent. Otherwise the parent
    // is attached so that codes it does not map fall through to the parent.
    if (parent && !cmap->entryCount())
        cmap = parent;
    else if (parent)
        const_cast<PdfCMap*>(cmap.get())->setParent(parent);
    f.m_cmap = cmap;
    f.m_cmapName = sd && !sd->getName("CMapName").empty() ? sd->getName("CMapName") : "embedded CMap";
    // Vertical writing comes from the CMap itself or from a WMode of 1 in the stream dictionary.
    f.m_vertical = cmap->isVertical() || (sd && sd->getInteger("WMode", 0) == 1);
    return true;
}

void PdfFontLoader::loadProgram(PdfFont& f, const Ref<PdfDictionary>& descriptor) {
    if (!descriptor) return;
    // The first present stream among FontFile, FontFile2 and FontFile3 is used, and the others are
    // never tried.
    Ref<PdfStream> file = descriptor->getStream("FontFile");
    if (!file) file = descriptor->getStream("FontFile2");
    if (!file) file = descriptor->getStream("FontFile3");
    if (!file) return;
    std::string bytes = programBytes(file);
    // Failing here leaves m_face null with m_programBroken set. load then substitutes, and the GBK
    // handling in load is skipped.
    if (bytes.empty()) {
        f.m_programBroken = true;
        return;
    }
    Ref<PdfFontFace> face = PdfFontFace::fromMemory(std::move(bytes));
    if (!face) {
        f.m_programBroken = true;
        return;
    }
    f.m_face = face;
    f.m_embedded = true;
    // Records whether the embedded program is a CID-keyed CFF font.
    f.m_faceIsCidKeyedCff = face->isCidKeyed() && face->format() == PdfFontFace::Format::CFF;
}

void PdfFontLoader::substitute(PdfFont& f) {
    PdfSubstitutionRequest r = substitutionRequest(f.m_name, f.m_flags, f.m_fontWeight, f.m_italicAngle,
                                                   f.m_ordering, f.m_familyClass);
    PdfFontRequest request{r.family, r.bold, r.italic, r.generic, r.language};
    PdfFontMatch match = matchInstalledFont(request);
    // No installed match leaves m_face null, so the font has no face at all.
    if (!match.found) return;
    if (r.language.empty() && standardMetricFamilies(r.generic).first &&
        substitutionFamilyKey(match.family) != substitutionFamilyKey(r.family)) {
        // The family is not installed when fontconfig answers with its face for the generic name
        // alone: draw with a face of the standard metrics instead, whose widths are close to what
        // the document was laid out with (the glyphs are scaled to the document's widths anyway).
        PdfFontMatch generic = matchInstalledFont({"", r.bold, r.italic, r.generic, ""});
        if (generic.found && generic.path == match.path && generic.index == match.index) {
            auto families = standardMetricFamilies(r.generic);
            for (const char* family : {families.first, families.second}) {
                PdfFontMatch standard = matchInstalledFont({family, r.bold, r.italic, "", ""});
                if (standard.found && standard.family == family) {
                    match = standard;
                    break;
                }
            }
        }
    }
    // Bold or oblique is synthesised only when requested and the matched face lacks that style.
    // The additions are noted in m_substituteStyle, for example "Regular +bold".
    bool synthBold = r.bold && !match.isBold;
    bool synthOblique = r.italic && !match.isItalic;
    f.m_face = PdfFontFace::fromFile(match.path, match.index, synthBold, synthOblique);
    if (!f.m_face) return;
    f.m_substituted = true;
    f.m_substituteFamily = match.family;
    f.m_substituteStyle = match.style;
    if (synthBold) f.m_substituteStyle += " +bold";
    if (synthOblique) f.m_substituteStyle += " +oblique";
    // A substitute has no relation to the document's CIDs, so composite fonts draw through Unicode
    // instead.
    if (f.m_composite) f.m_mapByUnicode = true;
}

// Fills the glyph, scale and Unicode tables for all 256 one-byte codes. Where the widths come from
// the program, it also replaces the placeholder widths. The lookup order depends on whether the
// face is a substitute, an embedded TrueType program, or a Type 1 or CFF program.
void PdfFontLoader::buildSimpleTables(PdfFont& f) {
    const PdfSimpleEncoding& enc = *f.m_encoding;
    PdfFontFace* face = f.m_face.get();
    bool symbolic = f.isSymbolic();
    for (int code = 0; code < 256; ++code) {
        auto c = uint8_t(code);
        std::string name = enc.glyphName(c);
        char32_t u = enc.unicode(c);
        uint32_t gid = 0;
        if (face && f.m_type != PdfFontType::Type3) {
            bool sfnt = face->format() == PdfFontFace::Format::TrueType;
            if (f.m_substituted) {
                // An installed face: by glyph name, else through Unicode; a symbolic TrueType
                // font without a usable encoding maps the code itself.
                gid = face->glyphForName(name);
                char32_t lookup = u;
                if (!lookup && f.m_type == PdfFontType::TrueType && symbolic) lookup = c;
                if (!gid && lookup) gid = face->glyphForUnicode(lookup);
            } else if (sfnt) {
                // Returns the first positive glyph id. Otherwise it returns 0 if some lookup
                // returned 0, and -1 if all returned negative values. This keeps "no glyph" apart
                // from "no such cmap".
                auto firstNonZero = [](std::initializer_list<int64_t> values) -> int64_t {
                    bool any = false;
                    for (int64_t v : values) {
                        if (v > 0) return v;
                        any = any || v == 0;
                    }
                    return any ? 0 : -1;
                };
                int64_t g = -1;
                // Symbolic fonts, and codes with no Unicode under the implicit base, try the code
                // directly in the (3,0) cmap, then at 0xF000 plus the code, then in (1,0), then in
                // the first cmap. Example: code 0x41 is tried as 0x41 and then as 0xF041.
                if (symbolic || (!enc.hasDifference(c) && enc.isImplicitBase() && !u)) {
                    g = firstNonZero({face->glyphForCmap(3, 0, c), face->glyphForCmap(3, 0, 0xF000u + c),
                                      face->glyphForCmap(1, 0, c), face->glyphForFirstCmap(c)});
                }
                if (g <= 0) {
                    char32_t value = u;
                    // A face without glyph names gets the code itself as the Unicode value, unless
                    // the glyph name is .notdef.
                    if (!value && name != ".notdef" && !face->hasGlyphNames()) value = c;
                    if (value) g = face->glyphForCmap(3, 1, value);
                    if (g <= 0) {
                        int mac = macRomanCode(name);
                        // The (1,0) cmap is looked up by the glyph name's Mac Roman code, else by
                        // the Unicode value.
                        int64_t m = face->glyphForCmap(1, 0, mac >= 0 ? uint32_t(mac) : uint32_t(value));
                        if (m > 0) g = m;
                    }
                    if (g <= 0) {
                        int64_t s =
                            firstNonZero({face->glyphForCmap(3, 0, c), face->glyphForCmap(3, 0, 0xF000u + c),
                                          face->glyphForFirstCmap(c)});
                        if (s >= 0 && g <= 0) g = s;
                    }
                }
                // A face with no charmaps at all uses the code as the glyph id.
                if (g < 0 && face->charmapCount() == 0) g = c;
                if (g <= 0 && (symbolic || name != ".notdef")) {
                    uint32_t byName = face->glyphForName(name);
                    if (byName) g = byName;
                }
                gid = g > 0 ? uint32_t(g) : 0;
            } else {
                // Type 1 and CFF programs: the program's own encoding unless the document names
                // the glyph, else the glyph's name.
                if (enc.isImplicitBase() && !enc.hasDifference(c)) {
                    int64_t g = face->glyphForBuiltinCode(c);
                    if (g > 0) gid = uint32_t(g);
                }
                if (!gid && name != ".notdef") gid = face->glyphForName(name);
                if (!gid && u) gid = face->glyphForUnicode(u);
                // With a CID-keyed program, the code itself is used as the CID.
                if (!gid && face->isCidKeyed()) gid = c;
            }
            // A code whose encoding gives no Unicode takes it from the name of the glyph it maps
            // to.
            if (!u && gid) u = glyphNameToUnicode(face->glyphName(gid));
        }
        f.m_simpleGlyphs[code] = gid;
        f.m_simpleScale[code] = 1;
        // Substitute glyphs are scaled to the document's widths. Example: width 500 over a face
        // advance of 556 gives a scale of 115/128, about 0.898.
        if (f.m_substituted && !f.m_widthsFromProgram && face && gid && f.m_type != PdfFontType::Type3)
            f.m_simpleScale[code] = substituteScaleFor(f.glyphWidth(uint32_t(code)), face->advanceWidth(gid));
        if (u) f.m_simpleUnicode[code] = std::u32string(1, u);
        if (f.m_widthsFromProgram && code >= f.m_firstChar &&
            size_t(code - f.m_firstChar) < f.m_widths.size()) {
            double w = (face && gid) ? face->advanceWidth(gid) : -1;
            // A glyph that cannot be found, or a negative advance, gives MissingWidth.
            f.m_widths[size_t(code - f.m_firstChar)] = w >= 0 ? w : f.m_missingWidth;
        }
    }
}

// ---- public entry points ----

Ref<PdfFont> PdfFont::create(const Ref<PdfDictionary>& dictionary, int32_t objectNumber) {
    // A null dictionary, a PdfAbortException or a bad_alloc during loading all give null.
    if (!dictionary) return nullptr;
    try {
        return PdfFontLoader::load(dictionary, objectNumber);
    } catch (const PdfAbortException&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Ref<PdfFont> PdfFont::load(PdfDocument* document, const Ref<PdfDictionary>& dictionary,
                           int32_t objectNumber) {
    if (!dictionary) return nullptr;
    if (!document) return create(dictionary, objectNumber);
    PdfFontStore& store = document->store<PdfFontStore>();
    std::lock_guard<std::mutex> lock(store.mutex);
    // Indirect fonts are cached by object number. A null result is cached as well, so a font that
    // failed to load is not retried.
    if (objectNumber != kUndefined && objectNumber > 0) {
        auto it = store.byNumber.find(objectNumber);
        if (it != store.byNumber.end()) return it->second;
        Ref<PdfFont> font = create(dictionary, objectNumber);
        store.byNumber[objectNumber] = font;
        return font;
    }
    auto it = store.direct.find(dictionary.get());
    if (it != store.direct.end()) return it->second.second;
    Ref<PdfFont> font = create(dictionary, objectNumber);
    // Direct dictionaries are keyed by address. The stored Ref holds the dictionary, so the
    // address stays valid as a key for as long as the entry lives.
    store.direct[dictionary.get()] = {dictionary, font};
    return font;
}

void PdfFont::forget(PdfDocument* document, int32_t objectNumber) {
    if (!document) return;
    PdfFontStore& store = document->store<PdfFontStore>();
    std::lock_guard<std::mutex> lock(store.mutex);
    // Only fonts cached by object number can be dropped; fonts from direct dictionaries stay
    // cached.
    store.byNumber.erase(objectNumber);
}

Ref<PdfFont> PdfFont::fromResources(PdfDocument* document, const PdfResources& resources,
                                    std::string_view resourceName) {
    Ref<PdfBase> value = resources.lookup("Font", resourceName);
    if (!value) return nullptr;
    Ref<PdfDictionary> dict(value->asDictionary());
    if (!dict) return nullptr;
    // The object number from the resource lookup is preferred. The value's own number is used only
    // when the lookup gives kUndefined.
    int32_t number = resources.lookupNumber("Font", resourceName);
    if (number == kUndefined && value->number() != kUndefined) number = value->number();
    return load(document, dict, number);
}

} // namespace pdf
