/*
 * Reads PDF objects from a byte view with a moving position. readObject looks at the next byte and
 * hands off to the reader for numbers, strings, names, arrays, dictionaries or streams, and
 * returns null when nothing can be read. Arrays and dictionaries read their elements through
 * readObject under a nesting limit. In structure mode, numbers may turn into "n g R" references,
 * and a dictionary followed by "stream" becomes a stream. Strings and streams take the encryption
 * with the object number and generation the parser holds. A stream length given by reference is
 * looked up through the resolver.
 */
#include "pdf/base/PdfParser.h"

#include "pdf/base/PdfException.h"
#include "pdf/base/PdfObjectWriter.h"
#include "pdf/base/PdfUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pdf {

namespace {

// Parsed true and false are shared, as null is: they are never changed. An indirect boolean gets a
// copy of its own before the repository numbers it (see numbered in the repository).
Ref<PdfBase> sharedBoolean(bool value) {
    // Function-local statics, so every parsed true is the same object, and likewise every false.
    static const Ref<PdfBase> trueValue(new PdfBoolean(true));
    static const Ref<PdfBase> falseValue(new PdfBoolean(false));
    return value ? trueValue : falseValue;
}

} // namespace

using PdfUtils::isDigit;
using PdfUtils::isWhiteSpace;

namespace {

// Counts nesting for the life of one array or dictionary read. Past kMaxNesting it undoes its own
// increment before calling pdfAbort, so the counter stays balanced.
struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) {
        if (++depth > PdfParser::kMaxNesting) {
            --depth;
            pdfAbort();
        }
    }
    ~DepthGuard() { --depth; }
};

bool startsWith(std::string_view data, size_t pos, std::string_view word) {
    // Checks the size first, so a word running past the end of the data simply does not match.
    return data.size() >= pos + word.size() && data.compare(pos, word.size(), word) == 0;
}

bool isTokenEnd(std::string_view data, size_t pos) {
    // The end of the data counts as a token end, so a keyword that is the last byte of the data is
    // accepted.
    if (pos >= data.size()) return true;
    unsigned char c = data[pos];
    return isWhiteSpace(c) || PdfUtils::isDelimiter(c);
}

} // namespace

void PdfKeyword::write(PdfObjectWriter& w) const {
    w.writeRaw(m_word);
}

PdfParser::PdfParser(std::string_view data, size_t position) : m_data(data), m_pos(position) {
    // A start past the end is clamped, so every later read begins inside the data or at its end.
    if (m_pos > m_data.size()) m_pos = m_data.size();
}

bool PdfParser::isRegular(unsigned char c) {
    return !isWhiteSpace(c) && c != '%' && c != '(' && c != ')' && c != '/' && c != '[' && c != ']';
}

// Returns true with the position on the next significant byte, or false when the data runs out. A
// skipped comment stops at the line break, which the loop then takes as white space.
bool PdfParser::skipSpaces(bool skipComments) {
    while (m_pos < m_data.size()) {
        unsigned char c = m_data[m_pos];
        if (isWhiteSpace(c)) {
            ++m_pos;
        } else if (c == '%' && skipComments) {
            while (m_pos < m_data.size() && m_data[m_pos] != '\r' && m_data[m_pos] != '\n')
                ++m_pos;
        } else {
            return true;
        }
    }
    return false;
}

// Reads up to, but not including, the next white space or delimiter; this gives an empty string
// when the position is already on one.
std::string PdfParser::readWord() {
    size_t start = m_pos;
    while (m_pos < m_data.size()) {
        unsigned char c = m_data[m_pos];
        if (isWhiteSpace(c) || PdfUtils::isDelimiter(c)) break;
        ++m_pos;
    }
    return std::string(m_data.substr(start, m_pos - start));
}

Ref<PdfBase> PdfParser::readObject() {
    // Entered only when comments are not kept and a comment starts the object.
    if (m_pos < m_data.size() && m_data[m_pos] == '%' && !keepsComments()) {
        // A comment in front of the object is dropped; when nothing follows, it is the result.
        size_t start = m_pos + 1;
        while (m_pos < m_data.size() && m_data[m_pos] != '\r' && m_data[m_pos] != '\n')
            ++m_pos;
        std::string text(m_data.substr(start, m_pos - start));
        if (!skipSpaces(true)) return makeRef<PdfComment>(std::move(text));
    }
    // When comments are kept, skipSpaces leaves them in place and the branch below turns them into
    // objects.
    if (!skipSpaces(!keepsComments())) return nullptr;
    unsigned char c = m_data[m_pos];
    if (c == '%') {
        size_t start = ++m_pos;
        while (m_pos < m_data.size() && m_data[m_pos] != '\r' && m_data[m_pos] != '\n')
            ++m_pos;
        return makeRef<PdfComment>(std::string(m_data.substr(start, m_pos - start)));
    }
    // A leading sign or period also starts a number; readNumber returns null when no digit or
    // period follows the sign.
    if (isDigit(c) || c == '+' || c == '-' || c == '.') return readNumber();
    switch (c) {
    case '(':
        return readLiteralString();
    case '/':
        return readName();
    case '[':
        return readArray();
    case '<':
        if (startsWith(m_data, m_pos, "<<")) return readDictionaryOrStream();
        return readHexString();
    case ')':
    case ']':
        // A stray closing bracket is stepped over and gives null, so callers that loop on
        // readObject stop there.
        ++m_pos;
        return nullptr;
    case 't':
        // The token-end check keeps a word such as "trueX" from being read as true; such words
        // fall through to readUnknownToken.
        if (startsWith(m_data, m_pos, "true") && isTokenEnd(m_data, m_pos + 4)) {
            m_pos += 4;
            return sharedBoolean(true);
        }
        break;
    case 'f':
        if (startsWith(m_data, m_pos, "false") && isTokenEnd(m_data, m_pos + 5)) {
            m_pos += 5;
            return sharedBoolean(false);
        }
        break;
    case 'n':
        if (startsWith(m_data, m_pos, "null") && isTokenEnd(m_data, m_pos + 4)) {
            m_pos += 4;
            return PdfNull::instance();
        }
        break;
    default:
        break;
    }
    return readUnknownToken();
}

Ref<PdfBase> PdfParser::readUnknownToken() {
    size_t start = m_pos;
    while (m_pos < m_data.size()) {
        unsigned char c = m_data[m_pos];
        // Stops before bytes that start other tokens. A '>' is taken and ends the token, so "x>>"
        // gives the keyword "x>".
        if (!isRegular(c) || c == '<' || c == '{' || c == '}') break;
        ++m_pos;
        if (c == '>') break;
    }
    if (m_pos == start) {
        // A lone delimiter such as "{" or ">": step over it so the caller makes progress.
        ++m_pos;
    }
    return makeRef<PdfKeyword>(std::string(m_data.substr(start, m_pos - start)));
}

Ref<PdfBase> PdfParser::readNumber() {
    const size_t size = m_data.size();
    auto digitAt = [&](size_t p) { return p < size && isDigit(m_data[p]); };
    bool negative = false;
    if (m_data[m_pos] == '+' || m_data[m_pos] == '-') {
        negative = m_data[m_pos] == '-';
        ++m_pos;
        // "--5" reads as -5.
        if (negative && m_pos < size && m_data[m_pos] == '-') ++m_pos;
        // A sign must be followed by a digit or a period; otherwise nothing can be read.
        if (m_pos >= size || !(isDigit(m_data[m_pos]) || PdfUtils::isPeriod(m_data[m_pos]))) return nullptr;
    }
    // Digits accumulate in 64 bits and saturate, so long digit runs cannot overflow.
    constexpr int64_t kSaturated = int64_t(1) << 53;
    int64_t intPart = 0;
    while (digitAt(m_pos)) {
        // Values are capped at 2^53, where a double still holds every integer exactly.
        intPart = std::min(kSaturated, intPart * 10 + (m_data[m_pos] - '0'));
        ++m_pos;
    }
    bool real = false;
    double value = double(intPart);
    if (m_pos < size && PdfUtils::isPeriod(m_data[m_pos])) {
        real = true;
        ++m_pos;
        double scale = 0.1;
        while (digitAt(m_pos)) {
            value += (m_data[m_pos] - '0') * scale;
            scale *= 0.1;
            ++m_pos;
        }
        // A minus after the fraction ends the number; signs, digits and periods after it are
        // consumed and dropped, so "1.5-3" gives 1.5.
        if (m_pos < size && m_data[m_pos] == '-') {
            // "1.5-3": the rest of the malformed number is skipped.
            while (m_pos < size && (isDigit(m_data[m_pos]) || PdfUtils::isPeriod(m_data[m_pos]) ||
                                    m_data[m_pos] == '+' || m_data[m_pos] == '-'))
                ++m_pos;
        } else if (m_pos < size && m_data[m_pos] == 'E') {
            // Only a real takes a decimal exponent, and only with an upper-case E.
            ++m_pos;
            bool expNegative = false;
            if (m_pos < size && (m_data[m_pos] == '+' || m_data[m_pos] == '-')) {
                expNegative = m_data[m_pos] == '-';
                ++m_pos;
            }
            // An E with no digits after it calls pdfAbort.
            if (!digitAt(m_pos)) pdfAbort();
            int exponent = 0;
            while (digitAt(m_pos)) {
                // The exponent is capped at 1000. Any exponent of 39 or more gives 0, whatever its
                // sign.
                exponent = std::min(1000, exponent * 10 + (m_data[m_pos] - '0'));
                ++m_pos;
            }
            if (exponent >= 39)
                value = 0;
            else
                value *= std::pow(10.0, expNegative ? -exponent : exponent);
        }
    }
    if (real) {
        if (negative) value = -value;
        // A real outside the single-precision float range becomes 0; other reals are rounded to
        // six decimals, so 0.12345678 gives 0.123457.
        if (!std::isfinite(value) || std::fabs(value) > 3.4028235e38)
            value = 0;
        else
            value = std::round(value * 1e6) / 1e6;
        // Writing 0.0 also turns a negative zero into a plain zero.
        return makeRef<PdfDouble>(value == 0 ? 0.0 : value);
    }
    int64_t v = negative ? -intPart : intPart;
    // Example: 3000000000 does not fit in 32 bits and comes back as the real 3000000000.0.
    if (v < INT32_MIN || v > INT32_MAX) {
        // Beyond the 32-bit range the value is kept as a real rather than wrapped.
        return makeRef<PdfDouble>(double(v));
    }
    if (m_structure) {
        // "n g R" is a reference; anything else leaves the integer alone.
        size_t saved = m_pos;
        // Looks past the first integer for a second one and an R. On any mismatch the position
        // goes back to just after the first integer.
        if (skipSpaces(false) && isDigit(m_data[m_pos])) {
            int64_t gen = 0;
            while (digitAt(m_pos)) {
                gen = std::min<int64_t>(INT32_MAX, gen * 10 + (m_data[m_pos] - '0'));
                ++m_pos;
            }
            // A generation followed by a period is a real, so "5 0.5 R" is not a reference.
            bool genIsInteger = m_pos >= size || !PdfUtils::isPeriod(m_data[m_pos]);
            // The R must end its token, so "5 0 RG" stays the integer 5.
            if (genIsInteger && skipSpaces(false) && m_data[m_pos] == 'R' && isTokenEnd(m_data, m_pos + 1)) {
                ++m_pos;
                return makeRef<PdfReference>(int32_t(v), int32_t(gen));
            }
        }
        m_pos = saved;
    }
    return makeRef<PdfInteger>(int32_t(v));
}

Ref<PdfBase> PdfParser::makeString(std::string bytes, bool hex) {
    // Empty strings skip decryption. Others are decrypted with the object number and generation
    // the parser was given.
    if (m_encryption && !bytes.empty()) bytes = m_encryption->decryptString(bytes, m_number, m_generation);
    return makeRef<PdfString>(std::move(bytes), hex);
}

Ref<PdfBase> PdfParser::readLiteralString() {
    ++m_pos; // "("
    std::string out;
    int depth = 0;
    while (m_pos < m_data.size()) {
        unsigned char c = m_data[m_pos++];
        if (c == '\\') {
            if (m_pos >= m_data.size()) break;
            unsigned char e = m_data[m_pos++];
            switch (e) {
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case '\r':
                if (m_pos < m_data.size() && m_data[m_pos] == '\n') ++m_pos;
                break;
            case '\n':
                break;
            default:
                if (isDigit(e)) {
                    int v = e - '0';
                    for (int k = 0; k < 2 && m_pos < m_data.size() && isDigit(m_data[m_pos]); ++k)
                        v = v * 8 + (m_data[m_pos++] - '0');
                    // Up to three octal digits are read, and only the low byte is kept; "\101"
                    // gives 'A' and "\777" gives 0xFF.
                    out.push_back(char(v & 0xFF));
                } else {
                    // Any other escaped byte stands for itself, so "\(" gives "(" and "\\" a
                    // backslash.
                    out.push_back(char(e));
                }
            }
        } else if (c == '(') {
            // Balanced parentheses inside the string are kept as text; only the closing one at
            // depth zero ends it.
            ++depth;
            out.push_back('(');
        } else if (c == ')') {
            if (depth == 0) return makeString(std::move(out), false);
            --depth;
            out.push_back(')');
        } else if (c == '\r') {
            // A bare CR or a CR LF pair in the text is stored as a single LF.
            if (m_pos < m_data.size() && m_data[m_pos] == '\n') ++m_pos;
            out.push_back('\n');
        } else {
            out.push_back(char(c));
        }
    }
    // The data ended before the closing parenthesis.
    return makeRef<PdfString>();
}

Ref<PdfBase> PdfParser::readHexString() {
    ++m_pos; // "<"
    std::string out;
    int high = -1;
    while (m_pos < m_data.size()) {
        unsigned char c = m_data[m_pos++];
        if (c == '>') {
            // An odd number of digits pads the last one with zero, so "<ABC>" gives the bytes AB
            // and C0.
            if (high >= 0) out.push_back(char(high << 4));
            return makeString(std::move(out), true);
        }
        if (isWhiteSpace(c)) {
            // Inside a Panose value, white space after a lone digit closes it as a byte of that
            // digit's value, so "<1 2>" gives bytes 1 and 2 rather than 0x12.
            if (m_inPanose && high >= 0) {
                out.push_back(char(high));
                high = -1;
            }
            continue;
        }
        int v = PdfUtils::byteToHexDigit(c);
        if (high < 0) {
            high = v;
        } else {
            out.push_back(char((high << 4) | v));
            high = -1;
        }
    }
    // With no closing '>' the result is null, not a partial string.
    return nullptr;
}

Ref<PdfBase> PdfParser::readName() {
    ++m_pos; // "/"
    std::string name;
    while (m_pos < m_data.size()) {
        unsigned char c = m_data[m_pos];
        if (isWhiteSpace(c) || PdfUtils::isDelimiter(c)) break;
        // A '#' is decoded only when two hex digits follow it; otherwise it stays in the name as
        // written.
        if (c == '#' && m_pos + 2 < m_data.size() && PdfUtils::isHexDigit(m_data[m_pos + 1]) &&
            PdfUtils::isHexDigit(m_data[m_pos + 2])) {
            name.push_back(char(PdfUtils::hexDigitValue(m_data[m_pos + 1]) * 16 +
                                PdfUtils::hexDigitValue(m_data[m_pos + 2])));
            m_pos += 3;
            continue;
        }
        name.push_back(char(c));
        ++m_pos;
    }
    return makeRef<PdfName>(std::move(name));
}

Ref<PdfBase> PdfParser::readArray() {
    DepthGuard guard(m_depth);
    size_t start = ++m_pos; // after "["
    // An array that failed before at this start gives null at once, so the same broken array is
    // not read again element by element.
    if (m_unfinishedArrays.count(start)) return nullptr;
    auto array = makeRef<PdfArray>(m_resolver);
    while (true) {
        if (!skipSpaces(true)) break;
        if (m_data[m_pos] == ']') {
            ++m_pos;
            return array;
        }
        auto element = readObject();
        // The loop also ends when the data runs out before ']'.
        if (!element) break; // an element that cannot be read leaves the array unfinished
        array->add(std::move(element));
    }
    m_unfinishedArrays.insert(start);
    // The position goes back to just after '[', so the caller can read on from there.
    m_pos = start;
    return nullptr;
}

Ref<PdfDictionary> PdfParser::readDictionary() {
    if (!skipSpaces(true) || !startsWith(m_data, m_pos, "<<")) return nullptr;
    auto o = readDictionaryOrStream();
    // The result is reduced with dictionaryOf, so a dictionary followed by stream data still
    // yields a dictionary.
    return o ? Ref<PdfDictionary>(o->dictionaryOf()) : nullptr;
}

Ref<PdfBase> PdfParser::readDictionaryOrStream() {
    DepthGuard guard(m_depth);
    m_pos += 2; // "<<"
    auto dict = makeRef<PdfDictionary>(m_resolver);
    while (true) {
        if (!skipSpaces(true)) break;
        unsigned char c = m_data[m_pos];
        // Any byte other than a name ends the dictionary. It is consumed only when it is '>',
        // together with a second '>' that follows it.
        if (c != '/') {
            if (c == '>') {
                ++m_pos;
                if (m_pos < m_data.size() && m_data[m_pos] == '>') ++m_pos;
            }
            break;
        }
        auto keyObj = readName();
        std::string key = keyObj->asName()->name();
        // A key with nothing after it calls pdfAbort.
        if (!skipSpaces(true)) pdfAbort();
        // The flag is raised only while the Panose value is read, and only readHexString looks at
        // it.
        m_inPanose = key == "Panose";
        auto value = readObject();
        m_inPanose = false;
        // A value that cannot be read drops its key rather than storing null.
        if (value) dict->set(std::move(key), std::move(value));
    }
    if (m_structure) {
        size_t saved = m_pos;
        // Comments between ">>" and "stream" are skipped; when no stream follows, the position
        // goes back to just after the dictionary.
        if (skipSpaces(true) && startsWith(m_data, m_pos, "stream")) {
            m_pos += 6;
            return readStream(dict);
        }
        m_pos = saved;
    }
    return dict;
}

size_t findEndStream(std::string_view data, size_t from) {
    while (from < data.size()) {
        size_t p = data.find("endstream", from);
        if (p == std::string_view::npos) return p;
        size_t after = p + 9;
        // The keyword must be followed by white space or the end of the data; a match such as
        // "endstreamX" is passed over.
        if (after >= data.size() || isWhiteSpace(data[after])) return p;
        from = p + 1;
    }
    return std::string_view::npos;
}

// Finds the "endobj" keyword (white space before it, a token end after) from a position; npos
// when absent.
size_t findEndObj(std::string_view data, size_t from) {
    while (from < data.size()) {
        size_t p = data.find("endobj", from);
        if (p == std::string_view::npos) return p;
        // Requires white space before the word, so "xendobj" is not taken.
        if ((p == 0 || isWhiteSpace(data[p - 1])) && isTokenEnd(data, p + 6)) return p;
        from = p + 1;
    }
    return std::string_view::npos;
}

Ref<PdfBase> PdfParser::readStream(Ref<PdfDictionary> dict) {
    // After "stream" only spaces may come before the end-of-line marker, which must be CR, CR LF
    // or LF; anything else calls pdfAbort.
    while (m_pos < m_data.size() && m_data[m_pos] == ' ')
        ++m_pos;
    if (m_pos < m_data.size() && m_data[m_pos] == '\r') {
        ++m_pos;
        if (m_pos < m_data.size() && m_data[m_pos] == '\n') ++m_pos;
    } else if (m_pos < m_data.size() && m_data[m_pos] == '\n') {
        ++m_pos;
    } else {
        pdfAbort();
    }
    size_t dataStart = m_pos;
    int64_t length = -1;
    // A direct number is used as is. A reference is resolved only when a resolver exists, and a
    // length that cannot be found stays -1.
    if (auto lengthObj = dict->getRaw("Length")) {
        if (auto n = lengthObj->asNumber()) {
            length = n->intValue();
        } else if (lengthObj->asReference() && m_resolver) {
            auto resolved = m_resolver->resolveReference(lengthObj->number(), lengthObj->generation());
            if (resolved && resolved->asNumber()) length = resolved->asNumber()->intValue();
        }
    }
    std::string_view bytes;
    bool found = false;
    if (length > 0) {
        // The end is clamped to the data, so an overlong Length cannot read past it.
        size_t end = std::min<size_t>(m_data.size(), dataStart + size_t(length));
        m_pos = end;
        // A Length is trusted only when "endstream" (after white space or comments) or "endobj"
        // follows the bytes it names.
        if (skipSpaces(true) && startsWith(m_data, m_pos, "endstream")) {
            bytes = m_data.substr(dataStart, end - dataStart);
            m_pos += 9;
            found = true;
        } else if (startsWith(m_data, m_pos, "endobj") && isTokenEnd(m_data, m_pos + 6)) {
            // The keyword "endstream" is missing, the length is right.
            bytes = m_data.substr(dataStart, end - dataStart);
            found = true;
        }
    }
    if (!found) {
        // The length is wrong or missing: the data ends at "endstream", or where the object ends
        // when that keyword is lost (rather than at a later object's "endstream", or at the end
        // of the file, which would make every such stream hold the rest of the file).
        const size_t endStream = findEndStream(m_data, dataStart);
        const size_t endObj = findEndObj(m_data, dataStart);
        // Whichever keyword comes first wins; npos is the largest size_t, so a missing keyword
        // never wins. Example: with "endobj" at 500 and the next "endstream" at 900, the data ends
        // at 500.
        const size_t p = std::min(endStream, endObj);
        if (p == std::string_view::npos) {
            bytes = m_data.substr(dataStart);
            m_pos = m_data.size();
        } else {
            // Drop the end-of-line marker in front of the keyword (one byte; for CR LF the CR stays).
            size_t end = p;
            if (end > dataStart && (m_data[end - 1] == '\n' || m_data[end - 1] == '\r')) --end;
            bytes = m_data.substr(dataStart, end - dataStart);
            // After "endstream" the position moves past the keyword. At "endobj" it stays in front
            // of it, for the caller to read.
            m_pos = p == endStream ? p + 9 : p;
        }
    }
    // The bytes are compared with the bounds of m_source, because the data being parsed need not
    // lie in that buffer.
    const bool inSource = m_source && bytes.data() >= m_source->data() &&
                          bytes.data() + bytes.size() <= m_source->data() + m_source->size();
    auto stream = inSource ? makeRef<PdfStream>(dict, m_source, bytes, m_encryption)
                           : makeRef<PdfStream>(dict, std::string(bytes), m_encryption);
    stream->setNumber(m_number, m_generation);
    return stream;
}

} // namespace pdf
