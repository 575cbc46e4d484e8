/*
 * Turns CMap program text into lookup tables and answers lookups on them. A small tokenizer feeds
 * PdfCMapReader, which fills the code-space, CID, notdef and text ranges of a PdfCMap. finish()
 * then sorts the ranges by (length, low) and works out the longest code, so it must run before any
 * lookup. A map may chain to a parent named by usecmap, found through a resolver with a depth
 * limit, and every lookup that misses falls back to that parent. next() splits the next code off a
 * byte string, and lookupCid and lookupText map it. Predefined maps and CID-to-Unicode tables are
 * read from a resource directory guarded by a mutex and cached by name, misses included.
 */
#include "pdf/fonts/PdfCMap.h"

#include "pdf/base/PdfUtils.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#ifndef CALV_POPPLER_DATA_DIR
#define CALV_POPPLER_DATA_DIR "/usr/share/poppler"
#endif

namespace pdf {

namespace {

// Bounds the usecmap chain: read() calls the resolver only below this depth, and predefined()
// refuses anything deeper.
constexpr int kMaxUseDepth = 8;

// One token of the CMap language. Only the fields its kind uses are filled: text for hex and
// literal strings, names and keywords, and number for numbers.
struct Token {
    enum Kind {
        End,
        Hex,
        String,
        Name,
        Number,
        Keyword,
        ArrayOpen,
        ArrayClose,
        DictOpen,
        DictClose,
        Other
    } kind = End;
    std::string text; // bytes of hex and literal strings, names without slash, keywords
    int64_t number = 0;
};

// Splits the program into tokens on demand. It never throws and never moves past the end: an
// unterminated string or hex string simply ends at the end of the data.
class Tokenizer {
public:
    explicit Tokenizer(std::string_view data) : m_data(data) {}

    Token next() {
        skipSpace();
        Token t;
        if (m_pos >= m_data.size()) return t;
        unsigned char c = static_cast<unsigned char>(m_data[m_pos]);
        // Here "<<" opens a dictionary. Otherwise it is a hex string: characters that are not hex
        // digits, such as spaces, are skipped, and the digits are packed two to a byte.
        if (c == '<') {
            if (m_pos + 1 < m_data.size() && m_data[m_pos + 1] == '<') {
                m_pos += 2;
                t.kind = Token::DictOpen;
                return t;
            }
            ++m_pos;
            t.kind = Token::Hex;
            int pending = -1;
            while (m_pos < m_data.size() && m_data[m_pos] != '>') {
                int d = PdfUtils::hexDigitValue(static_cast<unsigned char>(m_data[m_pos++]));
                if (d < 0) continue;
                if (pending < 0) {
                    pending = d;
                } else {
                    t.text.push_back(char(pending * 16 + d));
                    pending = -1;
                }
            }
            // An odd digit count pads the last byte with a zero nibble, so <ABC> gives the bytes
            // AB C0.
            if (pending >= 0) t.text.push_back(char(pending * 16));
            if (m_pos < m_data.size()) ++m_pos;
            return t;
        }
        if (c == '>') {
            // A lone '>' is also taken as a dictionary close, so a stray delimiter cannot stall
            // the tokenizer.
            m_pos += (m_pos + 1 < m_data.size() && m_data[m_pos + 1] == '>') ? 2 : 1;
            t.kind = Token::DictClose;
            return t;
        }
        // Braces of PostScript procedures are reported as array tokens, so readers treat { } like
        // [ ].
        if (c == '[' || c == ']' || c == '{' || c == '}') {
            ++m_pos;
            t.kind = (c == '[' || c == '{') ? Token::ArrayOpen : Token::ArrayClose;
            return t;
        }
        if (c == '(') {
            ++m_pos;
            t.kind = Token::String;
            int depth = 1;
            while (m_pos < m_data.size()) {
                char ch = m_data[m_pos++];
                // A backslash keeps the next byte exactly as written. Balanced parentheses nest,
                // and only the one that closes the outermost pair ends the string.
                if (ch == '\\' && m_pos < m_data.size()) {
                    t.text.push_back(m_data[m_pos++]);
                    continue;
                }
                if (ch == '(') ++depth;
                if (ch == ')' && --depth == 0) break;
                t.text.push_back(ch);
            }
            return t;
        }
        if (c == '/') {
            ++m_pos;
            t.kind = Token::Name;
            t.text = regular();
            return t;
        }
        std::string word = regular();
        // An empty word means the current byte is a delimiter that no branch above handles, such
        // as ')'. It becomes Other and is consumed, so the next call always moves forward.
        if (word.empty()) {
            ++m_pos;
            t.kind = Token::Other;
            return t;
        }
        bool numeric = true;
        for (size_t i = 0; i < word.size(); ++i) {
            char ch = word[i];
            if (!(PdfUtils::isDigit(static_cast<unsigned char>(ch)) || (i == 0 && (ch == '-' || ch == '+')) ||
                  ch == '.'))
                numeric = false;
        }
        // A number is built only from digits, one leading sign and dots, and it needs at least one
        // digit. atoll drops any fraction, so "3.7" reads as 3, and the value is clamped to the
        // 32-bit range. A lone "-" or "." falls through and becomes a keyword.
        if (numeric && word.find_first_of("0123456789") != std::string::npos) {
            t.kind = Token::Number;
            t.number = std::clamp<int64_t>(std::atoll(word.c_str()), INT32_MIN, INT32_MAX);
            return t;
        }
        t.kind = Token::Keyword;
        t.text = std::move(word);
        return t;
    }

private:
    // Skips whitespace, and also '%' comments up to the end of their line.
    void skipSpace() {
        while (m_pos < m_data.size()) {
            unsigned char c = static_cast<unsigned char>(m_data[m_pos]);
            if (c == '%') {
                while (m_pos < m_data.size() && m_data[m_pos] != '\n' && m_data[m_pos] != '\r')
                    ++m_pos;
            } else if (PdfUtils::isWhiteSpace(c)) {
                ++m_pos;
            } else {
                break;
            }
        }
    }
    // Returns the run of regular characters at the current position. The result is empty when the
    // position already sits on whitespace or a delimiter.
    std::string regular() {
        size_t start = m_pos;
        while (m_pos < m_data.size()) {
            unsigned char c = static_cast<unsigned char>(m_data[m_pos]);
            if (PdfUtils::isWhiteSpace(c) || PdfUtils::isDelimiter(c)) break;
            ++m_pos;
        }
        return std::string(m_data.substr(start, m_pos - start));
    }

    std::string_view m_data;
    size_t m_pos = 0;
};

// Turns a hex string of 1 to 4 bytes into a big-endian code and its byte length. For example, the
// bytes 81 40 give code 0x8140 with length 2. Empty strings and strings longer than 4 bytes are
// refused.
bool codeOf(const std::string& bytes, uint32_t& code, int& length) {
    if (bytes.empty() || bytes.size() > 4) return false;
    code = 0;
    for (unsigned char b : bytes)
        code = (code << 8) | b;
    length = int(bytes.size());
    return true;
}

// UTF-16BE bytes to code points; an odd count makes the first byte a character of its own.
std::u32string utf16ToText(const std::string& bytes) {
    std::u32string out;
    size_t i = 0;
    if (bytes.size() % 2) out.push_back(static_cast<unsigned char>(bytes[i++]));
    for (; i + 1 < bytes.size(); i += 2) {
        char32_t u =
            (char32_t(static_cast<unsigned char>(bytes[i])) << 8) | static_cast<unsigned char>(bytes[i + 1]);
        // A high surrogate followed by a low one is merged into one code point, so D83D DE00 gives
        // U+1F600. An unpaired surrogate is kept as its own value.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            char32_t lo = (char32_t(static_cast<unsigned char>(bytes[i + 2])) << 8) |
                          static_cast<unsigned char>(bytes[i + 3]);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                out.push_back(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                i += 2;
                continue;
            }
        }
        out.push_back(u);
    }
    return out;
}

// Accepts only letters, digits, '-', '_' and '.', up to 64 characters, with no leading dot. A name
// that passes has no path separator, so it stays one file name inside the resource folders.
bool isSafeResourceName(std::string_view name) {
    if (name.empty() || name.size() > 64 || name[0] == '.') return false;
    for (char c : name) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')) return false;
    }
    return true;
}

std::mutex& resourceMutex() {
    static std::mutex m;
    return m;
}
// The directory starts at the build-time default. It is read and written only under
// resourceMutex(), through resourceDirectory() and setResourceDirectory().
std::string& resourceDir() {
    static std::string dir = CALV_POPPLER_DATA_DIR;
    return dir;
}

// Reads the whole file as binary. If the file cannot be opened it returns false and leaves out
// unchanged.
bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

} // namespace

// Fills a new PdfCMap with one pass over the tokens. Each begin... section is handed to a helper,
// which reads entries until it meets a token that does not fit and consumes that token as well.
// The helpers share the entries counter, so kMaxEntries limits the whole map and not each section.
class PdfCMapReader {
public:
    static std::shared_ptr<const PdfCMap> read(std::string_view data, const PdfCMap::Resolver& resolver,
                                               int depth, std::shared_ptr<const PdfCMap> parent) {
        auto map = std::make_shared<PdfCMap>();
        map->m_parent = std::move(parent);
        Tokenizer tk(data);
        // Only the last four tokens are kept. That is enough to see "/Name usecmap", "/Key value
        // def" and "/Ordering (x)".
        std::vector<Token> recent; // the last few tokens, for "/Name def" and "/X usecmap"
        size_t entries = 0, arrayCodes = 0;
        bool any = false;
        for (Token t = tk.next(); t.kind != Token::End; t = tk.next()) {
            if (t.kind == Token::Keyword) {
                const std::string& k = t.text;
                if (k == "endcmap") break;
                if (k == "usecmap" && !recent.empty() && recent.back().kind == Token::Name) {
                    // A usecmap that cannot be resolved, or that comes at kMaxUseDepth, is
                    // ignored. The map keeps whatever parent it was given.
                    if (resolver && depth < kMaxUseDepth) {
                        if (auto p = resolver(recent.back().text, depth + 1)) map->m_parent = p;
                    }
                } else if (k == "def" && recent.size() >= 2 &&
                           recent[recent.size() - 2].kind == Token::Name) {
                    const std::string& key = recent[recent.size() - 2].text;
                    const Token& v = recent.back();
                    if (key == "CMapName" && v.kind == Token::Name) map->m_name = v.text;
                    // Any WMode other than 1 is treated as horizontal, 0.
                    if (key == "WMode" && v.kind == Token::Number) map->m_wmode = v.number == 1 ? 1 : 0;
                    if (key == "Ordering" && v.kind == Token::String) map->m_ordering = v.text;
                } else if (k == "begincodespacerange") {
                    readCodespace(tk, *map);
                    any = true;
                } else if (k == "begincidrange" || k == "beginnotdefrange") {
                    readCidRanges(tk, *map, k == "beginnotdefrange", entries);
                    any = true;
                } else if (k == "begincidchar" || k == "beginnotdefchar") {
                    readCidChars(tk, *map, k == "beginnotdefchar", entries);
                    any = true;
                } else if (k == "beginbfchar") {
                    readBfChars(tk, *map, entries);
                    any = true;
                } else if (k == "beginbfrange") {
                    readBfRanges(tk, *map, entries, arrayCodes);
                    any = true;
                }
            } else if (t.kind == Token::Name && t.text == "Ordering") {
                // inside /CIDSystemInfo << ... >>: the value follows
            }
            // "/Ordering (GB1)" inside a dictionary has no "def": remember it too.
            if (!recent.empty() && recent.back().kind == Token::Name && recent.back().text == "Ordering" &&
                t.kind == Token::String && map->m_ordering.empty())
                map->m_ordering = t.text;
            // The window stays at four tokens: once a fifth is added, the oldest is dropped.
            recent.push_back(std::move(t));
            if (recent.size() > 4) recent.erase(recent.begin());
        }
        // If the data defines no section and names no parent, it is not taken as a CMap and
        // nullptr is returned. Otherwise finish() sorts the ranges before the map is handed out.
        if (!any && !map->m_parent) return nullptr;
        map->finish();
        return map;
    }

private:
    static void readCodespace(Tokenizer& tk, PdfCMap& map) {
        for (;;) {
            Token a = tk.next();
            if (a.kind != Token::Hex) return;
            Token b = tk.next();
            if (b.kind != Token::Hex) return;
            // A pair whose bounds differ in length, or are longer than 4 bytes, is skipped. So is
            // any pair once 256 ranges are held. Skipping continues the loop, so the section is
            // still read to its end.
            if (a.text.empty() || a.text.size() > 4 || a.text.size() != b.text.size()) continue;
            if (map.m_codespace.size() >= 256) continue;
            PdfCMap::Codespace cs{int(a.text.size()), {}, {}};
            for (size_t i = 0; i < a.text.size(); ++i) {
                cs.low[i] = static_cast<uint8_t>(a.text[i]);
                cs.high[i] = static_cast<uint8_t>(b.text[i]);
            }
            map.m_codespace.push_back(cs);
        }
    }

    // Reads low and high of a range; the shorter is padded with leading zero bytes.
    static bool rangeCodes(const Token& a, const Token& b, uint32_t& low, uint32_t& high, int& length) {
        int la = 0, lb = 0;
        if (!codeOf(a.text, low, la) || !codeOf(b.text, high, lb)) return false;
        length = std::max(la, lb);
        // length is the longer of the two byte counts, so <00> <0100> gives a range of length 2.
        return low <= high; // a reversed range maps nothing
    }

    static void readCidRanges(Tokenizer& tk, PdfCMap& map, bool notdef, size_t& entries) {
        for (;;) {
            Token a = tk.next();
            if (a.kind != Token::Hex) return;
            Token b = tk.next();
            Token c = tk.next();
            if (b.kind != Token::Hex || c.kind != Token::Number) return;
            uint32_t low, high;
            int length;
            // A bad range, a negative CID or an entry past the limit is dropped. Its three tokens
            // are still consumed, so reading stays in step with the section.
            if (!rangeCodes(a, b, low, high, length) || c.number < 0 || ++entries > PdfCMap::kMaxEntries)
                continue;
            (notdef ? map.m_notdefRanges : map.m_cidRanges)
                .push_back({low, high, uint32_t(c.number), length});
        }
    }

    static void readCidChars(Tokenizer& tk, PdfCMap& map, bool notdef, size_t& entries) {
        for (;;) {
            Token a = tk.next();
            if (a.kind != Token::Hex) return;
            Token c = tk.next();
            if (c.kind != Token::Number) return;
            uint32_t code;
            int length;
            if (!codeOf(a.text, code, length) || c.number < 0 || ++entries > PdfCMap::kMaxEntries) continue;
            (notdef ? map.m_notdefRanges : map.m_cidRanges)
                .push_back({code, code, uint32_t(c.number), length});
        }
    }

    // A hex destination is read as UTF-16BE text, and a number as one code point. Anything else,
    // including a glyph name or a value outside the Unicode range, gives false.
    static bool destinationText(const Token& t, std::u32string& text) {
        if (t.kind == Token::Hex) {
            text = utf16ToText(t.text);
            return true;
        }
        if (t.kind == Token::Number) {
            if (t.number < 0 || t.number > 0x10FFFF) return false;
            text = std::u32string(1, char32_t(t.number));
            return true;
        }
        return false;
    }

    static void readBfChars(Tokenizer& tk, PdfCMap& map, size_t& entries) {
        for (;;) {
            Token a = tk.next();
            if (a.kind != Token::Hex) return;
            Token d = tk.next();
            if (d.kind == Token::Keyword) return;
            uint32_t code;
            int length;
            std::u32string text;
            // A glyph-name destination makes destinationText fail, so that entry maps no text and
            // is skipped.
            if (d.kind == Token::Name) text = std::u32string(); // a glyph name: no text here
            if (!codeOf(a.text, code, length) || !destinationText(d, text) ||
                ++entries > PdfCMap::kMaxEntries)
                continue;
            map.m_textRanges.push_back({code, code, length, std::move(text), {}});
        }
    }

    static void readBfRanges(Tokenizer& tk, PdfCMap& map, size_t& entries, size_t& arrayCodes) {
        for (;;) {
            Token a = tk.next();
            if (a.kind != Token::Hex) return;
            Token b = tk.next();
            if (b.kind != Token::Hex) return;
            Token d = tk.next();
            uint32_t low = 0, high = 0;
            int length = 0;
            // ok is worked out before the destination is read, so an array that follows a bad
            // range is still read to its end, and the next entry starts in the right place.
            bool ok = rangeCodes(a, b, low, high, length) && ++entries <= PdfCMap::kMaxEntries;
            if (d.kind == Token::ArrayOpen) {
                std::vector<std::u32string> texts;
                for (Token e = tk.next(); e.kind != Token::ArrayClose && e.kind != Token::End;
                     e = tk.next()) {
                    std::u32string text;
                    destinationText(e, text);
                    // The range takes at most high - low + 1 texts, and kMaxArrayCodes caps the
                    // array elements kept over the whole map. An element that destinationText
                    // cannot read still takes its code's slot, with empty text.
                    if (ok && texts.size() <= uint64_t(high - low) && ++arrayCodes <= PdfCMap::kMaxArrayCodes)
                        texts.push_back(std::move(text));
                }
                // An array shorter than its range maps the codes it covers.
                if (ok && !texts.empty()) {
                    // For example, <10> <1F> [<0041> <0042>] maps only 0x10 and 0x11, so high
                    // becomes 0x11.
                    uint32_t last = low + uint32_t(texts.size() - 1);
                    map.m_textRanges.push_back({low, last, length, {}, std::move(texts)});
                }
                continue;
            }
            std::u32string text;
            if (!destinationText(d, text)) {
                if (d.kind == Token::Keyword) return;
                continue;
            }
            // A single destination counts up from its last character: lookupText adds the code's
            // offset from low.
            if (ok && !text.empty()) map.m_textRanges.push_back({low, high, length, std::move(text), {}});
        }
    }
};

// Sorts every range vector by (length, low) so that findRange can search them with binary search.
// stable_sort keeps ranges with equal keys in file order. m_maxLength also covers the parent, so
// next() tries codes as long as any code in the chain.
void PdfCMap::finish() {
    auto byKey = [](const auto& x, const auto& y) {
        return x.length != y.length ? x.length < y.length : x.low < y.low;
    };
    std::stable_sort(m_cidRanges.begin(), m_cidRanges.end(), byKey);
    std::stable_sort(m_notdefRanges.begin(), m_notdefRanges.end(), byKey);
    std::stable_sort(m_textRanges.begin(), m_textRanges.end(), byKey);
    m_maxLength = 0;
    for (auto& r : m_cidRanges)
        m_maxLength = std::max(m_maxLength, r.length);
    for (auto& r : m_textRanges)
        m_maxLength = std::max(m_maxLength, r.length);
    for (auto& c : m_codespace)
        m_maxLength = std::max(m_maxLength, c.length);
    if (m_parent) {
        m_maxLength = std::max(m_maxLength, m_parent->m_maxLength);
        // A map without its own Ordering takes the parent's. That is why parents must be finished
        // before their children.
        if (m_ordering.empty()) m_ordering = m_parent->m_ordering;
    }
}

namespace {

// The range holding (code, length) in a vector sorted by (length, low); ranges may nest, so the
// search walks back over earlier starts while they could still reach the code.
template <class R> const R* findRange(const std::vector<R>& ranges, uint32_t code, int length) {
    // upper_bound finds the first range whose key is greater than (length, code). The walk back
    // then checks up to 64 earlier ranges of the same length. For example, with [00..FF] and
    // [20..2F], code 40 first meets [20..2F], which misses, and then [00..FF], which holds it.
    auto it = std::upper_bound(ranges.begin(), ranges.end(), std::make_pair(length, code),
                               [](const std::pair<int, uint32_t>& key, const R& r) {
                                   return key.first != r.length ? key.first < r.length : key.second < r.low;
                               });
    int steps = 0;
    while (it != ranges.begin() && steps++ < 64) {
        --it;
        if (it->length != length) break;
        if (code >= it->low && code <= it->high) return &*it;
    }
    return nullptr;
}

} // namespace

bool PdfCMap::hasCodespace() const {
    return !m_codespace.empty() || (m_parent && m_parent->hasCodespace());
}

// A code of this length lies in a code-space range when every byte falls within that range's byte
// bounds for its position. Bytes that would run past the end of the data never match.
bool PdfCMap::inCodespace(std::string_view bytes, size_t pos, int length) const {
    if (pos + size_t(length) > bytes.size()) return false;
    for (const auto& cs : m_codespace) {
        if (cs.length != length) continue;
        bool inside = true;
        for (int i = 0; i < length && inside; ++i) {
            auto b = static_cast<uint8_t>(bytes[pos + size_t(i)]);
            inside = b >= cs.low[i] && b <= cs.high[i];
        }
        if (inside) return true;
    }
    return m_parent && m_parent->inCodespace(bytes, pos, length);
}

// True when this map or a parent has a CID or text range for the code. next() uses it to split
// codes when no code space fits.
bool PdfCMap::mappedAt(uint32_t code, int length) const {
    if (findRange(m_cidRanges, code, length) || findRange(m_textRanges, code, length)) return true;
    return m_parent && m_parent->mappedAt(code, length);
}

PdfCMap::Code PdfCMap::next(std::string_view bytes, size_t pos) const {
    Code result;
    // m_maxLength is 0 when nothing was read, so the length is held between 1 and 4.
    int maxLength = std::min<int>(std::max(m_maxLength, 1), 4);
    auto codeAt = [&](int length) {
        uint32_t code = 0;
        for (int i = 0; i < length; ++i)
            code = (code << 8) | static_cast<uint8_t>(bytes[pos + size_t(i)]);
        return code;
    };
    if (hasCodespace()) {
        // Code-space rule: take the shortest length whose bytes lie in the code space. That length
        // stands even when no range maps the code.
        for (int length = 1; length <= maxLength; ++length) {
            if (!inCodespace(bytes, pos, length)) continue;
            result.code = codeAt(length);
            result.length = length;
            result.mapped = lookupCid(result.code, length, result.cid);
            return result;
        }
    }
    // With no code space, or when none fits, take the shortest length that some range of the chain
    // maps. This is how a ToUnicode map without codespace ranges still splits codes.
    for (int length = 1; length <= maxLength && pos + size_t(length) <= bytes.size(); ++length) {
        uint32_t code = codeAt(length);
        if (mappedAt(code, length)) {
            result.code = code;
            result.length = length;
            result.mapped = lookupCid(code, length, result.cid);
            if (!result.mapped) result.cid = code; // a /ToUnicode-only map: the code stands for itself
            result.mapped = true;
            return result;
        }
    }
    // Nothing matched, not even at the end of the data. One byte is consumed and reported as code
    // and CID 32, so callers always move forward.
    result.code = 32;
    result.length = 1;
    result.cid = 32;
    return result;
}

bool PdfCMap::lookupCid(uint32_t code, int length, uint32_t& cid) const {
    if (const CidRange* r = findRange(m_cidRanges, code, length)) {
        // The CID counts up from the range start. For example, <8140> <817E> 633 gives code 0x8142
        // the CID 635. The result is clamped to 32 bits.
        uint64_t v = uint64_t(r->cid) + (code - r->low);
        cid = uint32_t(std::min<uint64_t>(v, 0xFFFFFFFFu));
        return true;
    }
    // The order of the checks matters: own CID ranges, then the parent chain, and only then own
    // notdef ranges. A notdef hit sets the CID but still returns false.
    if (m_parent && m_parent->lookupCid(code, length, cid)) return true;
    if (const CidRange* r = findRange(m_notdefRanges, code, length)) {
        cid = r->cid;
        return false;
    }
    cid = 0;
    return false;
}

std::u32string PdfCMap::lookupText(uint32_t code, int length) const {
    if (const TextRange* r = findRange(m_textRanges, code, length)) {
        uint32_t offset = code - r->low;
        // For an array range, each code takes its own entry, and a code past the array maps no
        // text.
        if (!r->perCode.empty()) return offset < r->perCode.size() ? r->perCode[offset] : std::u32string();
        std::u32string text = r->text;
        if (!text.empty()) {
            // For example, <20> <22> <0041> gives code 0x21 the text "B". A sum past U+10FFFF
            // keeps the last character unchanged.
            char32_t last = text.back() + offset;
            text.back() = last <= 0x10FFFF ? last : text.back();
        }
        return text;
    }
    if (m_parent) return m_parent->lookupText(code, length);
    return {};
}

// Parses with no parent to start from. depth is the usecmap depth of this map, and the resolver
// gets depth + 1 for the parent it loads.
std::shared_ptr<const PdfCMap> PdfCMap::parse(std::string_view data, const Resolver& resolver, int depth) {
    return PdfCMapReader::read(data, resolver, depth, nullptr);
}

void PdfCMap::setResourceDirectory(std::string directory) {
    std::lock_guard<std::mutex> lock(resourceMutex());
    resourceDir() = std::move(directory);
}

std::string PdfCMap::resourceDirectory() {
    std::lock_guard<std::mutex> lock(resourceMutex());
    return resourceDir();
}

// Loads a predefined CMap by name from the cMap folders of the resource directory. Each result is
// cached by name, nullptr included, so a missing name is looked up on disk only once.
std::shared_ptr<const PdfCMap> PdfCMap::predefined(std::string_view name, int depth) {
    if (!isSafeResourceName(name) || depth > kMaxUseDepth) return nullptr;
    static std::mutex cacheMutex;
    static std::map<std::string, std::shared_ptr<const PdfCMap>, std::less<>> cache;
    {
        std::lock_guard<std::mutex> lock(cacheMutex);
        // The cache lock is released before the file is read and parsed. This lets a usecmap
        // inside the file call predefined() again without deadlocking.
        auto it = cache.find(name);
        if (it != cache.end()) return it->second;
    }
    std::string dir = resourceDirectory() + "/cMap/";
    std::string data;
    bool found = false;
    // The folders are tried in this order, and the first file found with that name wins.
    for (const char* collection :
         {"Adobe-GB1", "Adobe-CNS1", "Adobe-Japan1", "Adobe-Korea1", "Adobe-KR", "Adobe-Japan2"}) {
        if (readFile(dir + collection + "/" + std::string(name), data)) {
            found = true;
            break;
        }
    }
    std::shared_ptr<const PdfCMap> map;
    if (found) {
        map = parse(
            data, [](const std::string& n, int d) { return predefined(n, d); }, depth);
        // A file without its own CMapName is given the name it was requested by.
        if (map && map->m_name.empty()) const_cast<PdfCMap*>(map.get())->m_name = std::string(name);
    }
    std::lock_guard<std::mutex> lock(cacheMutex);
    // emplace keeps any entry another thread stored meanwhile. This call still returns the map it
    // parsed.
    cache.emplace(std::string(name), map);
    return map;
}

// Loads the CID-to-Unicode table of an ordering. Each line holds one hex value, and the line's
// index is the CID. The table is cached by ordering, nullptr included, and the lock is held
// through the file read.
std::shared_ptr<const std::vector<char32_t>> PdfCMap::orderingUnicode(std::string_view ordering) {
    if (!isSafeResourceName(ordering)) return nullptr;
    static std::mutex cacheMutex;
    static std::map<std::string, std::shared_ptr<const std::vector<char32_t>>, std::less<>> cache;
    std::lock_guard<std::mutex> lock(cacheMutex);
    auto it = cache.find(ordering);
    if (it != cache.end()) return it->second;
    std::shared_ptr<const std::vector<char32_t>> table;
    std::string data;
    if (readFile(resourceDirectory() + "/cidToUnicode/Adobe-" + std::string(ordering), data)) {
        auto values = std::make_shared<std::vector<char32_t>>();
        size_t pos = 0;
        // Reading stops after 200000 lines. A line stops at its first non-hex character, so "4E00"
        // gives U+4E00. A blank line, or one that starts with anything else, gives 0.
        while (pos < data.size() && values->size() < 200000) {
            size_t eol = data.find('\n', pos);
            if (eol == std::string::npos) eol = data.size();
            uint32_t v = 0;
            for (size_t i = pos; i < eol; ++i) {
                int d = PdfUtils::hexDigitValue(static_cast<unsigned char>(data[i]));
                if (d < 0) break;
                v = (v << 4) | uint32_t(d);
                if (v > 0x10FFFF) break;
            }
            // A value that grows past U+10FFFF is stored as 0.
            values->push_back(v <= 0x10FFFF ? v : 0);
            pos = eol + 1;
        }
        table = values;
    }
    cache.emplace(std::string(ordering), table);
    return table;
}

// Writes a ToUnicode CMap for two-byte codes, in the code space <0000>-<FFFF>. Text that is one
// BMP character goes into a bfchar section. Any other text goes into a one-code bfrange whose
// destination is the whole UTF-16 string.
std::string PdfCMap::createToUnicodeData(const std::vector<std::pair<uint16_t, std::u32string>>& map,
                                         const std::string& fontName) {
    // Writes four hex digits, or a surrogate pair above the BMP. For example, U+1F600 gives
    // D83DDE00.
    auto hex16 = [](std::string& out, char32_t u) {
        char buf[16];
        if (u > 0xFFFF) {
            u -= 0x10000;
            std::snprintf(buf, sizeof buf, "%04X%04X", unsigned(0xD800 + (u >> 10)),
                          unsigned(0xDC00 + (u & 0x3FF)));
        } else {
            std::snprintf(buf, sizeof buf, "%04X", unsigned(u));
        }
        out += buf;
    };
    std::string out = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo\n<<\n"
                      "/Registry (Adobe)\n/Ordering (" +
                      fontName + ")\n/Supplement 0\n>> def\n/CMapName /" + fontName +
                      " def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    size_t singles = 0, longer = 0;
    // The counts in the section headers must match the entries written, so both loops below use
    // exactly this test.
    for (auto& [code, text] : map)
        (text.size() == 1 && text[0] <= 0xFFFF ? singles : longer)++;
    if (singles) {
        out += std::to_string(singles) + " beginbfchar\n";
        for (auto& [code, text] : map) {
            if (!(text.size() == 1 && text[0] <= 0xFFFF)) continue;
            out += "<";
            hex16(out, code);
            out += "> <";
            hex16(out, text[0]);
            out += ">\n";
        }
        out += "endbfchar\n";
    }
    if (longer) {
        out += std::to_string(longer) + " beginbfrange\n";
        for (auto& [code, text] : map) {
            if (text.size() == 1 && text[0] <= 0xFFFF) continue;
            out += "<";
            hex16(out, code);
            // The same code is written as low and high, so the range covers exactly one code.
            out += "><";
            hex16(out, code);
            out += "><";
            for (char32_t u : text)
                hex16(out, u);
            out += ">\n";
        }
        out += "endbfrange\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

} // namespace pdf
