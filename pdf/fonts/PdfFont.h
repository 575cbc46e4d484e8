// A font of a document, made once per font dictionary and shared by every page that uses it:
// its kind, names, encoding or CMap, widths, /ToUnicode map, and the face that draws its glyphs
// (the embedded program, or an installed substitute). Type 3 fonts give access to their glyph
// procedures instead of a face.
//
// Threads: a font is immutable after loading except for small lazily filled caches that guard
// themselves, so several render threads may decode strings with the same font at once.
#pragma once

#include "pdf/base/PdfObjects.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pdf {

class PdfDocument;
class PdfResources;
class PdfFontFace;
class PdfCMap;
class PdfSimpleEncoding;

// The kind of a font. A Type 0 (composite) font reports the kind of its descendant
// (CIDFontType0 or CIDFontType2); isComposite() tells composite fonts apart.
enum class PdfFontType { Type1, MMType1, TrueType, Type3, CIDFontType0, CIDFontType2, Unknown };

// One glyph of a shown string.
struct PdfGlyph {
    uint32_t code = 0;        // the character code (its bytes, big-endian)
    int codeLength = 1;       // bytes of the string the code took
    uint32_t cid = 0;         // the CID for composite fonts; the code for simple fonts
    uint32_t glyphIndex = 0;  // glyph index in PdfFont::face(); 0 is .notdef
    double width = 0;         // horizontal advance in text space for a font size of 1 (w0 / 1000;
                              // Type 3: w0 through the font matrix)
    double vx = 0, vy = 0;    // vertical writing: position vector (origin 0 -> origin 1), text space
    double vAdvance = 0;      // vertical writing: advance w1y in text space (negative: downwards)
    bool isWordSpace = false; // a single-byte code 32 (word spacing applies)
    float hScale = 1;         // an installed face drawing a substituted font: the glyph is drawn
                              // this much wider so its advance is the document's width
    std::u32string unicode;   // the text of the glyph (/ToUnicode, else the glyph name or CID tables)
};

class PdfFont : public PdfReferencedObject {
public:
    ~PdfFont() override;

    // The font of a document for a font dictionary, loaded once and kept in the document's font
    // store (keyed by object number; direct dictionaries by the dictionary itself). Null when the
    // dictionary makes no font (no /Subtype and no /BaseFont, a non-Type 3 font without /BaseFont,
    // a Type 0 font without a usable descendant). Never throws for malformed fonts.
    static Ref<PdfFont> load(PdfDocument* document, const Ref<PdfDictionary>& dictionary,
                             int32_t objectNumber = kUndefined);
    // Drops the stored font of that object number: a font the program rewrote (a written-text
    // font whose subset grew) is read anew by the next load.
    static void forget(PdfDocument* document, int32_t objectNumber);
    // The font named in a resource dictionary's /Font category (the Tf operand).
    static Ref<PdfFont> fromResources(PdfDocument* document, const PdfResources& resources,
                                      std::string_view resourceName);
    // An uncached font (tests, tools). Null as for load().
    static Ref<PdfFont> create(const Ref<PdfDictionary>& dictionary, int32_t objectNumber = kUndefined);

    PdfFontType type() const { return m_type; }
    bool isComposite() const { return m_composite; }
    bool isType3() const { return m_type == PdfFontType::Type3; }
    // "Type1", "MMType1", "TrueType", "Type3", "Type0 (CIDFontType0)", "Type0 (CIDFontType2)".
    std::string typeName() const;
    const std::string& baseFont() const { return m_baseFont; }   // as read, subset tag included
    const std::string& name() const { return m_name; }           // without subset tag
    const std::string& subsetTag() const { return m_subsetTag; } // "ABCDEF" or empty
    // The encoding as a user reads it: "WinAnsiEncoding", "StandardEncoding+Differences",
    // "Identity-H", "GBK-EUC-H", "embedded CMap", "built-in".
    std::string encodingName() const;
    bool isVertical() const { return m_vertical; }
    int32_t objectNumber() const { return m_objectNumber; }
    Ref<PdfDictionary> dictionary() const { return m_dictionary; }
    // CIDSystemInfo of a composite font ("Adobe", "GB1", 2); empty for simple fonts.
    const std::string& registry() const { return m_registry; }
    const std::string& ordering() const { return m_ordering; }

    // Descriptor values.
    uint32_t flags() const { return m_flags; }
    bool isSymbolic() const { return (m_flags & 4u) != 0; }
    bool isItalic() const;
    bool isBold() const;
    int weight() const;
    PdfRectangle fontBBox() const { return m_fontBBox; }
    // Ascent and descent for text boxes, in glyph space (1/1000 em; Type 3: the font matrix's
    // glyph space): the descriptor's values (or its font box), scaled to 1000 units when they
    // span more than 2048, else the program's own; descent is negative.
    double ascent() const { return m_ascent; }
    double descent() const { return m_descent; }

    // Splits the bytes of a shown string into glyphs, appending to glyphs.
    void decode(std::string_view bytes, std::vector<PdfGlyph>& glyphs) const;
    std::vector<PdfGlyph> decode(std::string_view bytes) const;
    // The width of a code (simple fonts) or CID (composite fonts) in glyph space (1/1000 em;
    // Type 3: glyph space of the font matrix).
    double glyphWidth(uint32_t codeOrCid) const;

    // Glyph space -> text space: scale 0.001 for all fonts but Type 3 (its /FontMatrix).
    PdfMatrix fontMatrix() const { return m_fontMatrix; }

    // Type 3: the glyph procedure of a code (null when the code has none) and the font's own
    // /Resources (null when it has none: the page's resources apply).
    Ref<PdfStream> charProc(uint32_t code) const;
    Ref<PdfDictionary> type3Resources() const { return m_type3Resources; }
    // Glyph name of a simple-font code under the font's encoding (".notdef" when none).
    std::string glyphName(uint32_t code) const;

    // The face that draws the glyphs (glyphIndex of PdfGlyph indexes into it); null for Type 3
    // fonts and when neither the program nor a substitute could be loaded.
    PdfFontFace* face() const { return m_face.get(); }
    // True when the font program is in the document and could be loaded.
    bool isEmbedded() const { return m_embedded; }
    // True when an installed font draws the glyphs (no program, or a broken one).
    bool isSubstituted() const { return m_substituted; }
    // The installed family and style drawing a substituted font ("Nimbus Sans", "Bold").
    const std::string& substituteFamily() const { return m_substituteFamily; }
    const std::string& substituteStyle() const { return m_substituteStyle; }
    // True when the embedded program was present but could not be loaded.
    bool isProgramBroken() const { return m_programBroken; }

private:
    friend class PdfFontLoader;
    PdfFont();

    uint32_t glyphIndexForCid(uint32_t cid, const std::u32string& unicode) const;

    PdfFontType m_type = PdfFontType::Unknown;
    bool m_composite = false;
    std::string m_baseFont, m_name, m_subsetTag;
    std::string m_registry, m_ordering;
    int32_t m_supplement = 0;
    int32_t m_objectNumber = kUndefined;
    Ref<PdfDictionary> m_dictionary;
    bool m_vertical = false;

    // Descriptor.
    uint32_t m_flags = 0;
    int m_familyClass = -1; // /Style /Panose: the class byte
    double m_italicAngle = 0;
    int m_fontWeight = 400;
    double m_ascent = 0, m_descent = 0, m_missingWidth = 0, m_avgWidth = 0;
    PdfRectangle m_fontBBox;

    // Simple fonts.
    std::shared_ptr<const PdfSimpleEncoding> m_encoding;
    int m_firstChar = 0;
    std::vector<double> m_widths; // index code - firstChar
    bool m_widthsFromProgram = false;
    uint32_t m_simpleGlyphs[256] = {};
    float m_simpleScale[256]; // hScale by code (substituted faces)
    std::u32string m_simpleUnicode[256];

    // Composite fonts.
    std::shared_ptr<const PdfCMap> m_cmap; // code -> CID (null: Identity)
    std::string m_cmapName;
    std::shared_ptr<const std::vector<char32_t>> m_orderingUnicode; // CID -> Unicode of the ordering
    int m_defaultWidth = 1000;
    std::vector<double> m_cidWidths; // dense by CID
    double m_defaultVy = 880, m_defaultW1 = -1000;
    std::vector<double> m_cidVertical; // triples (w1y, vx, vy) by CID; NaN where absent
    std::vector<uint16_t> m_cidToGid;  // empty: identity
    bool m_cidToGidIdentity = true;

    std::shared_ptr<const PdfCMap> m_toUnicode;

    // Type 3.
    PdfMatrix m_fontMatrix{0.001, 0, 0, 0.001, 0, 0};
    Ref<PdfDictionary> m_charProcs;
    Ref<PdfDictionary> m_type3Resources;

    // Drawing.
    Ref<PdfFontFace> m_face;
    bool m_embedded = false;
    bool m_substituted = false;
    bool m_programBroken = false;
    bool m_faceIsCidKeyedCff = false;
    bool m_mapByUnicode = false; // composite: CID -> Unicode -> the face's cmap
    std::string m_substituteFamily, m_substituteStyle;
    mutable std::mutex m_cacheMutex;
    mutable std::unordered_map<uint32_t, uint32_t> m_unicodeGlyphCache; // CID -> glyph (by Unicode)
    mutable std::unordered_map<uint32_t, double> m_faceAdvances;        // glyph -> substitute's advance

    // How much wider a substitute's glyph is drawn for a document width (1/1000 em).
    float substituteScale(uint32_t glyph, double width) const;
};

} // namespace pdf
