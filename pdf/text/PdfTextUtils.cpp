/*
 * Character classes and tokenising for search and selection, mostly thin wrappers over
 * pdf::unicode with ASCII shortcuts; splitTokens combines the whitespace, CJK and delimiter tests
 * into the token stream that search compares.
 */
#include "pdf/text/PdfTextUtils.h"

#include "pdf/text/unicode/PdfUnicodeText.h"

#include <cmath>

namespace pdf::textutils {

namespace {

// The ASCII punctuation that ends a word; the apostrophe, '~' and space are not among these.
bool isAsciiSeparator(char32_t c) {
    switch (c) {
    case ',':
    case '.':
    case '!':
    case '@':
    case '#':
    case '$':
    case '%':
    case '^':
    case '&':
    case '*':
    case '(':
    case ')':
    case '+':
    case '_':
    case '=':
    case '`':
    case '\\':
    case '{':
    case '}':
    case '[':
    case ']':
    case ';':
    case ':':
    case '"':
    case '<':
    case '>':
    case '/':
    case '?':
    case '|':
    case '-':
        return true;
    default:
        return false;
    }
}

// The search delimiters: the separators, "~" and CJK punctuation.
bool isDelimiter(char32_t c) {
    return isAsciiSeparator(c) || c == '~' || unicode::isCJKPunctuation(c);
}

} // namespace

bool isCJK(char32_t c) {
    return c >= 0x2E80 && unicode::isCJK(c);
}

bool isSeparator(char32_t c) {
    // Beyond ASCII only CJK and full-width punctuation counts, so '~' closes a search token
    // without being a separator.
    if (c < 0x80) return isAsciiSeparator(c);
    return unicode::isCJKPunctuation(c);
}

bool isWhiteSpace(char32_t c) {
    return unicode::isWhiteSpace(c);
}

bool isWrapSymbol(char32_t c) {
    return c == 0x2D || c == 0xAD || c == 0x2010;
}

bool hasCJKMarker(std::u32string_view text) {
    for (char32_t c : text)
        if (isCJK(c)) return true;
    return false;
}

bool hasRTLMarker(std::u32string_view text) {
    for (char32_t c : text)
        if (c >= 0x590 && unicode::isRightToLeft(c)) return true;
    return false;
}

bool beginsWithSeparator(std::u32string_view text) {
    return !text.empty() && isSeparator(text[0]);
}

bool beginsWithWhiteSpace(std::u32string_view text) {
    return !text.empty() && isWhiteSpace(text[0]);
}

double orientedDistance(PdfPoint a, PdfPoint b, double angle) {
    // Projects b - a onto the unit vector of angle: angle 0 gives b.x - a.x, and angle pi/2 gives
    // b.y - a.y.
    return (b.x - a.x) * std::cos(angle) + (b.y - a.y) * std::sin(angle);
}

// For "foo-bar 中文" the tokens are "foo-", "bar", "中" and "文": the hyphen stays at the end of its
// token, and each CJK character stands alone.
std::vector<std::u32string> splitTokens(std::u32string_view text) {
    std::vector<std::u32string> tokens;
    std::u32string current;
    auto flush = [&] {
        if (!current.empty()) tokens.push_back(std::move(current));
        current.clear();
    };
    for (char32_t c : text) {
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ' || (c >= 0x80 && isWhiteSpace(c))) {
            flush();
        } else if (isCJK(c)) {
            flush();
            current.push_back(c);
            flush();
        } else {
            current.push_back(c);
            if (isDelimiter(c)) flush();
        }
    }
    flush();
    return tokens;
}

} // namespace pdf::textutils
