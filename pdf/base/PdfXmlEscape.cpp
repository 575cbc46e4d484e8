/*
 * Escapes UTF-8 text for XML one character at a time, choosing each replacement by whether it is
 * for an attribute.
 */
#include "pdf/base/PdfXmlEscape.h"

namespace pdf {

std::string xmlEscape(std::string_view text, bool attribute) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            // Quotes need escaping only in double-quoted attributes; apostrophes are never
            // escaped.
            out += attribute ? "&quot;" : "\"";
            break;
        case '\r':
            out += "&#13;";
            break;
        case '\n':
            out += attribute ? "&#10;" : "\n";
            break;
        case '\t':
            out += attribute ? "&#9;" : "\t";
            break;
        default:
            // Bytes from 0x80 up pass unchanged, so multibyte UTF-8 survives; only bytes below
            // 0x20 are dropped.
            if (static_cast<unsigned char>(c) < 0x20) break;
            out += c;
        }
    }
    return out;
}

} // namespace pdf
