/*
 * Wraps ICU for the text layer: direction classes, whitespace, CJK ranges and the two foldings.
 * Pure ASCII is answered without ICU where possible; otherwise text is converted to an ICU string
 * and back, and the NFKC normalizers are fetched once and shared by every call. When a normalizer
 * is unavailable, the folding functions return their input unchanged.
 */
#include "pdf/text/unicode/PdfUnicodeText.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace pdf::unicode {

namespace {

bool inRange(char32_t c, char32_t lo, char32_t hi) {
    return c >= lo && c <= hi;
}

icu::UnicodeString toIcu(std::u32string_view text) {
    return icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(text.data()), int32_t(text.size()));
}

std::u32string fromIcu(const icu::UnicodeString& s) {
    // The output is sized by code points, so a surrogate pair in the ICU string becomes one
    // char32_t.
    std::u32string out(size_t(s.countChar32()), U'\0');
    UErrorCode status = U_ZERO_ERROR;
    s.toUTF32(reinterpret_cast<UChar32*>(out.data()), int32_t(out.size()), status);
    return out;
}

const icu::Normalizer2* nfkc() {
    UErrorCode status = U_ZERO_ERROR;
    // Fetched on the first call only; a null result stays null, and callers then fall back to the
    // unfolded text.
    static const icu::Normalizer2* n = icu::Normalizer2::getNFKCInstance(status);
    return n;
}

const icu::Normalizer2* nfkcCasefold() {
    UErrorCode status = U_ZERO_ERROR;
    static const icu::Normalizer2* n = icu::Normalizer2::getNFKCCasefoldInstance(status);
    return n;
}

bool isAscii(std::u32string_view text) {
    for (char32_t c : text)
        if (c >= 0x80) return false;
    return true;
}

} // namespace

BiDiClass bidiClass(char32_t c) {
    // ASCII is classified here without ICU: digits are Numeric, letters are LTR and all other
    // ASCII is Neutral.
    if (c < 0x80) {
        if (c >= '0' && c <= '9') return BiDiClass::Numeric;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return BiDiClass::LTR;
        return BiDiClass::Neutral;
    }
    switch (u_charDirection(UChar32(c))) {
    case U_LEFT_TO_RIGHT:
        return BiDiClass::LTR;
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC:
        return BiDiClass::RTL;
    case U_EUROPEAN_NUMBER:
    case U_ARABIC_NUMBER:
        return BiDiClass::Numeric;
    // Every other ICU direction, such as whitespace, separators and marks, counts as Neutral.
    default:
        return BiDiClass::Neutral;
    }
}

bool isRightToLeft(char32_t c) {
    return c >= 0x590 && bidiClass(c) == BiDiClass::RTL;
}

char32_t mirrored(char32_t c) {
    return char32_t(u_charMirror(UChar32(c)));
}

bool isWhiteSpace(char32_t c) {
    if (c < 0x80) return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    return u_isUWhiteSpace(UChar32(c));
}

bool isCJK(char32_t c) {
    if (c < 0x2E80) return false;
    if (inRange(c, 0x4E00, 0x9FFF) || inRange(c, 0x3400, 0x4DBF)) return true;
    if (inRange(c, 0x3040, 0x30FF) || inRange(c, 0x31F0, 0x31FF)) return true; // kana
    if (inRange(c, 0xAC00, 0xD7A3)) return true;                               // Hangul syllables
    if (inRange(c, 0xF900, 0xFAFF) || inRange(c, 0x2F800, 0x2FA1F)) return true;
    if (inRange(c, 0x20000, 0x3FFFF)) return true; // extensions B and later
    if (inRange(c, 0x2E80, 0x2FDF)) return true;   // radicals
    // In this block only ideographic characters count; isCJKPunctuation takes the rest, so no
    // character here is both.
    if (inRange(c, 0x3000, 0x303F)) return u_hasBinaryProperty(UChar32(c), UCHAR_IDEOGRAPHIC);
    return false;
}

bool isCJKPunctuation(char32_t c) {
    if (inRange(c, 0x3000, 0x303F)) return !u_hasBinaryProperty(UChar32(c), UCHAR_IDEOGRAPHIC);
    return inRange(c, 0xFF01, 0xFF0F) || inRange(c, 0xFF1A, 0xFF20) || inRange(c, 0xFF3B, 0xFF40) ||
           inRange(c, 0xFF5B, 0xFF65);
}

bool needsIdeographFold(char32_t c) {
    return inRange(c, 0x2E80, 0x2FDF) || inRange(c, 0xF900, 0xFAFF) || inRange(c, 0x2F800, 0x2FA1F);
}

std::u32string foldIdeographs(std::u32string text) {
    const icu::Normalizer2* n = nfkc();
    if (!n) return text;
    for (char32_t& c : text) {
        if (!needsIdeographFold(c)) continue;
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString d;
        // Only characters whose whole decomposition is one character are replaced.
        if (n->getDecomposition(UChar32(c), d) && d.countChar32() == 1) {
            // The decomposition is normalised again so that the replacement is the NFKC form;
            // U+2F00, a Kangxi radical, ends as U+4E00.
            icu::UnicodeString folded = n->normalize(d, status);
            if (U_SUCCESS(status) && folded.countChar32() == 1) c = char32_t(folded.char32At(0));
        }
    }
    return text;
}

std::u32string foldForSearch(std::u32string_view text, bool caseSensitive) {
    if (isAscii(text)) {
        std::u32string out(text);
        // Adding 32 maps 'A' (0x41) to 'a' (0x61); NFKC leaves pure ASCII as it is and its case
        // fold only lowers A to Z, so this shortcut matches the ICU path.
        if (!caseSensitive)
            for (char32_t& c : out)
                if (c >= 'A' && c <= 'Z') c += 32;
        return out;
    }
    const icu::Normalizer2* n = caseSensitive ? nfkc() : nfkcCasefold();
    if (!n) return std::u32string(text);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString folded = n->normalize(toIcu(text), status);
    // A failed normalisation compares the text unfolded rather than not at all.
    if (U_FAILURE(status)) return std::u32string(text);
    return fromIcu(folded);
}

} // namespace pdf::unicode
