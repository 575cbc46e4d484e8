// Character maps: the CMaps of composite fonts (code -> CID, embedded or predefined) and
// /ToUnicode maps (code -> text). Both are parsed by the same reader; a map may inherit another
// through usecmap. Predefined CMaps and the CID -> Unicode tables of the Adobe orderings are read
// from the CMap resources installed on the system (Debian's poppler-data), on first use.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pdf {

class PdfCMap {
public:
    // One code taken from a string.
    struct Code {
        uint32_t code = 0;
        int length = 1;
        bool mapped = false; // a CID (or text) was found for it
        uint32_t cid = 0;
    };

    // Finds the map a "usecmap" names (null when unknown); depth guards against cycles.
    using Resolver = std::function<std::shared_ptr<const PdfCMap>(const std::string& name, int depth)>;

    // Parses CMap text. Malformed entries are skipped (a range with low > high, a range array
    // shorter than its range); null when nothing usable could be read at all.
    static std::shared_ptr<const PdfCMap> parse(std::string_view data, const Resolver& resolver = {},
                                                int depth = 0);
    // A predefined CMap by name ("GBK-EUC-H"), from the installed resources; null when unknown.
    // Identity-H and Identity-V are not loaded from files (callers handle them).
    static std::shared_ptr<const PdfCMap> predefined(std::string_view name, int depth = 0);
    // The CID -> Unicode table of an Adobe ordering ("GB1", "CNS1", "Japan1", "Korea1"); null when
    // not installed.
    static std::shared_ptr<const std::vector<char32_t>> orderingUnicode(std::string_view ordering);
    // Where the resources are looked up (tests may point it elsewhere).
    static void setResourceDirectory(std::string directory);
    static std::string resourceDirectory();

    const std::string& name() const { return m_name; }
    int writingMode() const { return m_wmode; }
    bool isVertical() const { return m_wmode == 1; }
    const std::string& ordering() const { return m_ordering; }
    bool hasCodespace() const;
    // Makes another map the one this map inherits from (usecmap, /UseCMap).
    void setParent(std::shared_ptr<const PdfCMap> parent) {
        m_parent = std::move(parent);
        finish();
    }
    size_t entryCount() const { return m_cidRanges.size() + m_textRanges.size(); }

    // Splits off the next code of a string at pos (pos < bytes.size()). With codespace ranges the
    // code length comes from them; without, the longest mapped code that matches is taken; an
    // unmatched byte gives code 32 with length 1.
    Code next(std::string_view bytes, size_t pos) const;
    // CID of a code; false when unmapped (cid then holds the notdef CID, normally 0).
    bool lookupCid(uint32_t code, int length, uint32_t& cid) const;
    // Text of a code (/ToUnicode); empty when unmapped.
    std::u32string lookupText(uint32_t code, int length) const;

    // A new /ToUnicode CMap for code -> text pairs (two-byte codes).
    static std::string createToUnicodeData(const std::vector<std::pair<uint16_t, std::u32string>>& map,
                                           const std::string& fontName);

    // Limits on hostile maps.
    static constexpr size_t kMaxEntries = 1u << 18;
    static constexpr size_t kMaxArrayCodes = 1u << 17;

private:
    friend class PdfCMapReader;
    struct Codespace {
        int length;
        uint8_t low[4], high[4];
    };
    struct CidRange {
        uint32_t low, high, cid;
        int length;
    };
    struct TextRange {
        uint32_t low, high;
        int length;
        std::u32string text;                 // for the first code; the last character counts up
        std::vector<std::u32string> perCode; // array destinations: one text per code
    };
    bool inCodespace(std::string_view bytes, size_t pos, int length) const;
    bool mappedAt(uint32_t code, int length) const;
    void finish();

    std::string m_name, m_ordering;
    int m_wmode = 0;
    std::vector<Codespace> m_codespace;
    std::vector<CidRange> m_cidRanges; // sorted by (length, low)
    std::vector<CidRange> m_notdefRanges;
    std::vector<TextRange> m_textRanges; // sorted by (length, low)
    std::shared_ptr<const PdfCMap> m_parent;
    int m_maxLength = 0;
};

} // namespace pdf
