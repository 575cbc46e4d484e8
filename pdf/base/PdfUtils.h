// Shared conversions: characters, numbers, text encodings, dates.
#pragma once

#include "pdf/base/PdfObjects.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pdf::PdfUtils {

inline bool isWhiteSpace(unsigned char c) {
    return c == 0x00 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}
inline bool isDelimiter(unsigned char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}
inline bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
inline bool isHexDigit(unsigned char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline bool isPeriod(unsigned char c) {
    return c == '.' || c == ',';
}
// -1 for a byte that is no hexadecimal digit.
inline int hexDigitValue(unsigned char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
// The digit value of a hexadecimal digit; anything else aborts.
int byteToHexDigit(unsigned char c);

inline bool isIntegerValid(int32_t v) {
    return v != kUndefined;
}
inline bool isDoubleValid(double v) {
    return v != double(kUndefined);
}

// Saturating conversions of file values.
int32_t saturateToInt32(double v);
int32_t saturateToInt32(int64_t v);
// Rounds half to even and saturates.
int32_t roundToInt32(double v);

// "0.######": at most six decimals, trailing zeros and point dropped, no exponent, never "-0".
std::string formatReal(double v);
std::string toHex(std::string_view bytes, bool upper = true);

// Unicode helpers. UTF-8 is the engine's text form.
void appendUtf8(std::string& out, uint32_t codePoint);
std::u32string utf8ToUtf32(std::string_view utf8);
std::string utf32ToUtf8(std::u32string_view text);

bool isUnicode(std::string_view bytes); // starts with FE FF
bool isValidUtf8(std::string_view bytes);
// UTF-16BE (without mark) to UTF-8; malformed input gives an empty string.
std::string utf16beToUtf8(std::string_view bytes);
std::string utf8ToUtf16be(std::string_view utf8, bool withMark);
std::string windows1252ToUtf8(std::string_view bytes);
std::string pdfDocEncodingToUtf8(std::string_view bytes);
// The PDFDocEncoding bytes of UTF-8 text, or nothing when some character has no code.
std::optional<std::string> utf8ToPdfDocEncoding(std::string_view utf8);
std::optional<std::string> utf8ToWindows1252(std::string_view utf8);
uint32_t windows1252ToUnicode(unsigned char c);
uint32_t pdfDocEncodingToUnicode(unsigned char c);

// A byte string: UTF-16BE behind FE FF, else Windows-1252.
std::string convertToStr(std::string_view bytes);
// A text string: UTF-16BE behind FE FF, else PDFDocEncoding.
std::string convertToText(std::string_view bytes);
// Text as the bytes of a PDF text string: PDFDocEncoding when possible, else FE FF + UTF-16BE.
std::string encodeTextString(std::string_view utf8);

// The ANSI code page of the program's users (GBK, code page 936).
std::string utf8ToAnsi(std::string_view utf8);
std::string ansiToUtf8(std::string_view bytes);

// Dates are days since 1899-12-30 as a double; kNoDate for none.
double parseDate(std::string_view bytes);
// "D:YYYYMMDDHHmmSS" plus "Z" or the local offset as +HH'mm'.
std::string formatDate(double date);
double encodeDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
struct DateParts {
    int year, month, day, hour, minute, second;
};
DateParts decodeDate(double date);
double nowAsDate();

// Numbers from values: integer or real, else the undefined marker.
double convertToDouble(const PdfBase* object);
int32_t convertToInt(const PdfBase* object);
bool convertToBoolean(const PdfBase* object, bool def);

} // namespace pdf::PdfUtils
