/*
 * Byte-level text helpers for the form code. trim and equalsIgnoringCase work on raw bytes, and
 * splitLines and joinLines turn CR LF text into lines and back. truncateUtf16 decodes UTF-8 to
 * code points with toUtf32, counts UTF-16 units, and encodes the kept prefix again with toUtf8.
 * None of the functions keeps state between calls.
 */
#include "pdf/model/PdfFormText.h"

namespace pdf::formtext {

std::string trim(std::string_view text) {
    size_t b = 0, e = text.size();
    // Bytes are compared as unsigned, so UTF-8 lead and continuation bytes (0x80 and up) are never
    // trimmed.
    while (b < e && (unsigned char)text[b] <= 0x20)
        ++b;
    while (e > b && (unsigned char)text[e - 1] <= 0x20)
        --e;
    return std::string(text.substr(b, e - b));
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    // A lone "\n" gives two empty lines, because the line in progress is always pushed after the
    // loop.
    if (text.empty()) return lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(line));
            line.clear();
            // CR LF counts as one break, so "a\r\nb" gives {"a","b"} with no empty line between
            // them.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    lines.push_back(std::move(line));
    return lines;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out += "\r\n";
        out += lines[i];
    }
    return out;
}

std::u32string toUtf32(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        // The lead byte sets the sequence length: 0xxxxxxx is 1 byte, 110xxxxx is 2, 1110xxxx is 3
        // and 11110xxx is 4. A stray continuation byte or a byte of 0xF8 and up gives 0.
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // A bad lead byte, or a sequence cut short by the end of input, gives one U+FFFD and
        // advances a single byte, so the bytes after it are decoded afresh.
        if (n == 0 || i + n > s.size()) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k < n; ++k) {
            unsigned char d = s[i + k];
            if ((d & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // "\xC3(" has a bad continuation byte, so it decodes to U+FFFD followed by "(".
        if (!ok || cp > 0x10FFFF) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        out += cp;
        i += n;
    }
    return out;
}

std::string toUtf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80)
            out += char(c);
        else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string truncateUtf16(std::string_view utf8, int maxUnits) {
    std::u32string text = toUtf32(utf8);
    int units = 0;
    size_t keep = 0;
    for (; keep < text.size(); ++keep) {
        // Code points above U+FFFF need a surrogate pair. With maxUnits 3 and "ab" followed by an
        // emoji, the two letters use 2 units and the emoji would need 2 more, so only "ab" is
        // kept.
        int u = text[keep] > 0xFFFF ? 2 : 1;
        if (units + u > maxUnits) break;
        units += u;
    }
    return toUtf8(std::u32string_view(text).substr(0, keep));
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Only ASCII A-Z fold to lower case (+32); every other byte, UTF-8 included, must match
        // exactly.
        if (x >= 'A' && x <= 'Z') x = char(x + 32);
        if (y >= 'A' && y <= 'Z') y = char(y + 32);
        if (x != y) return false;
    }
    return true;
}

} // namespace pdf::formtext
