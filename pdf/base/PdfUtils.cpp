/*
 * Converts between the byte forms found in PDF files and the engine's values: hexadecimal digits,
 * saturated and rounded integers, six-decimal reals, UTF-8, UTF-16BE and UTF-32 text, the two
 * single-byte encodings through their tables, GBK through iconv, and dates held as fractional days
 * counted from the epoch kDateEpoch names. Every decoder into UTF-8 funnels through appendUtf8,
 * and the single-byte encoders invert the decoding functions by search rather than by a reverse
 * table. Dates go from the PDF string form through encodeDate to a day count and back through
 * decodeDate and formatDate; daysFromCivil and the inverse inside decodeDate share one March-based
 * 400-year cycle.
 */
#include "pdf/base/PdfUtils.h"

#include "pdf/base/PdfException.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iconv.h>
#include <limits>

namespace pdf::PdfUtils {

namespace {

// Windows-1252 0x80..0x9F; the five undefined codes map to the C1 controls as Windows does.
constexpr uint16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// PDFDocEncoding 0x18..0x1F and 0x80..0xA0 (ISO 32000-1 Annex D.2). The undefined codes 0x7F,
// 0x9F and 0xAD read as a hyphen-minus.
constexpr uint16_t kPdfDocLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
constexpr uint16_t kPdfDocHigh[33] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039,
                                      0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A,
                                      0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160, 0x0178, 0x017D, 0x0131,
                                      0x0142, 0x0153, 0x0161, 0x017E, 0x002D, 0x20AC};

// Converts with iconv between the named charsets; a pair iconv cannot open gives an empty string.
// The output starts at four bytes per input byte plus 16 and doubles whenever iconv reports E2BIG.
std::string iconvConvert(std::string_view in, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) return {};
    std::string out;
    out.resize(in.size() * 4 + 16);
    char* inp = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char* outp = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
        // Any other failure, an invalid sequence or one cut off by the end of the input, drops one
        // input byte and retries, so the result loses such bytes rather than failing.
        if (r == size_t(-1)) {
            if (errno == E2BIG) {
                // resize may move the buffer, so the write pointer is rebuilt from the count
                // already written.
                size_t used = size_t(outp - out.data());
                out.resize(out.size() * 2);
                outp = out.data() + used;
                outLeft = out.size() - used;
                continue;
            }
            // Skip a byte that cannot be converted.
            ++inp;
            --inLeft;
        }
    }
    iconv_close(cd);
    out.resize(size_t(outp - out.data()));
    return out;
}

// Days from 1970-01-01 to a proleptic Gregorian date. Years are counted from March so that the
// leap day ends a year, then split into 400-year eras of 146097 days; 719468 is the day number of
// 1970-01-01 in that count. Trace for 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe
// 135080, and 4*146097+135080-719468 = 0.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    // Floors the division for negative years so that yoe stays within 0..399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Day of the March-based year: March is month 0 and February month 11, and (153*mp+2)/5 gives
    // the days before month mp.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

// 1899-12-30 in days since 1970-01-01.
constexpr int64_t kDateEpoch = -25569;

} // namespace

// hexDigitValue with pdfAbort in place of the -1 result, for bytes already known to be hexadecimal
// digits.
int byteToHexDigit(unsigned char c) {
    int v = hexDigitValue(c);
    if (v < 0) pdfAbort();
    return v;
}

// NaN maps to 0, values at or beyond the int32 limits clamp to them, and everything else truncates
// toward zero: 2.9 gives 2 and -2.9 gives -2.
int32_t saturateToInt32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

int32_t saturateToInt32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

int32_t roundToInt32(double v) {
    return saturateToInt32(std::nearbyint(v));
}

std::string formatReal(double v) {
    if (!std::isfinite(v)) return "0";
    char buf[64];
    if (std::fabs(v) >= 1e15) {
        std::snprintf(buf, sizeof buf, "%.0f", v);
        return buf;
    }
    int n = std::snprintf(buf, sizeof buf, "%.6f", v);
    // A failed or cut-off format falls back to "0".
    if (n <= 0 || size_t(n) >= sizeof buf) return "0";
    // Trailing zeros and a trailing point go; the string is cut on the buffer before it is made.
    size_t end = size_t(n);
    if (std::memchr(buf, '.', end)) {
        while (end > 0 && buf[end - 1] == '0')
            --end;
        if (end > 0 && buf[end - 1] == '.') --end;
    }
    std::string_view s(buf, end);
    if (s == "-0" || s.empty()) return "0";
    return std::string(s);
}

// Two digits per byte, high nibble first: bytes 0F A0 give "0FA0", or "0fa0" with upper false.
std::string toHex(std::string_view bytes, bool upper) {
    static const char* digitsU = "0123456789ABCDEF";
    static const char* digitsL = "0123456789abcdef";
    const char* digits = upper ? digitsU : digitsL;
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Writes the shortest UTF-8 form of the code point; values above U+10FFFF and surrogate halves are
// written as U+FFFD instead.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

// The lead byte's high bits fix how many continuation bytes follow. A bad lead byte or a bad
// continuation byte yields one U+FFFD and decoding resumes at the very next byte; a sequence cut
// off by the end of the input yields one U+FFFD and ends the result.
std::u32string utf8ToUtf32(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = s[i];
        uint32_t cp;
        int extra;
        if (c < 0x80)
            cp = c, extra = 0;
        else if ((c & 0xE0) == 0xC0)
            cp = c & 0x1F, extra = 1;
        else if ((c & 0xF0) == 0xE0)
            cp = c & 0x0F, extra = 2;
        else if ((c & 0xF8) == 0xF0)
            cp = c & 0x07, extra = 3;
        else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The last continuation byte must lie inside s: a two-byte lead at index i needs i+1 <
        // size.
        if (extra > 0 && i + size_t(extra) >= s.size()) {
            out.push_back(0xFFFD);
            break;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = s[i + k];
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += size_t(extra) + 1;
    }
    return out;
}

std::string utf32ToUtf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text)
        appendUtf8(out, c);
    return out;
}

bool isValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        // A lead needing n continuation bytes needs i+n to be a valid index; for n == 0 one is
        // added to the bound so that an ASCII byte at the end passes (size 1, i 0: 0 >= 2 is
        // false).
        if (n < 0 || i + size_t(n) >= s.size() + (n == 0 ? 1 : 0)) return false;
        for (int k = 1; k <= n; ++k) {
            if ((static_cast<unsigned char>(s[i + size_t(k)]) & 0xC0) != 0x80) return false;
        }
        i += size_t(n) + 1;
    }
    return true;
}

bool isUnicode(std::string_view b) {
    return b.size() >= 2 && uint8_t(b[0]) == 0xFE && uint8_t(b[1]) == 0xFF;
}

// Reads big-endian 16-bit units and ignores an odd last byte. A high surrogate must be followed by
// a low one, combining as 0x10000 + (hi-0xD800)*1024 + (lo-0xDC00), so D83D DE00 gives U+1F600;
// any unpaired surrogate makes the whole result empty.
std::string utf16beToUtf8(std::string_view b) {
    std::string out;
    out.reserve(b.size());
    for (size_t i = 0; i + 1 < b.size(); i += 2) {
        uint32_t u = (uint8_t(b[i]) << 8) | uint8_t(b[i + 1]);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 3 < b.size()) {
                uint32_t lo = (uint8_t(b[i + 2]) << 8) | uint8_t(b[i + 3]);
                if (lo >= 0xDC00 && lo <= 0xDFFF) {
                    appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                    i += 2;
                    continue;
                }
            }
            return {};
        }
        if (u >= 0xDC00 && u <= 0xDFFF) return {};
        appendUtf8(out, u);
    }
    return out;
}

// Decodes through utf8ToUtf32, so malformed UTF-8 comes out as FF FD units.
std::string utf8ToUtf16be(std::string_view utf8, bool withMark) {
    std::string out;
    if (withMark) out += "\xFE\xFF";
    for (char32_t c : utf8ToUtf32(utf8)) {
        auto put = [&](uint32_t u) {
            out.push_back(char(u >> 8));
            out.push_back(char(u & 0xFF));
        };
        // Code points from U+10000 become surrogate pairs: U+1F600 leaves v = 0xF600, giving D83D
        // then DE00.
        if (c >= 0x10000) {
            uint32_t v = c - 0x10000;
            put(0xD800 + (v >> 10));
            put(0xDC00 + (v & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

// Only 0x80..0x9F come from the table; every other byte is its own code point.
uint32_t windows1252ToUnicode(unsigned char c) {
    if (c >= 0x80 && c <= 0x9F) return kCp1252High[c - 0x80];
    return c;
}

// Bytes outside 0x16, 0x18..0x1F, 0x7F, 0x80..0xA0 and 0xAD read as their own code point. Since
// 0x16 reads as U+0017, no byte reads as U+0016.
uint32_t pdfDocEncodingToUnicode(unsigned char c) {
    if (c == 0x16) return 0x17;
    if (c >= 0x18 && c <= 0x1F) return kPdfDocLow[c - 0x18];
    if (c == 0x7F || c == 0xAD) return 0x2D;
    if (c >= 0x80 && c <= 0xA0) return kPdfDocHigh[c - 0x80];
    return c;
}

std::string windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes)
        appendUtf8(out, windows1252ToUnicode(c));
    return out;
}

std::string pdfDocEncodingToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes)
        appendUtf8(out, pdfDocEncodingToUnicode(c));
    return out;
}

// Inverts a single-byte decoder by search: ASCII that decodes to itself is copied, anything else
// takes the lowest byte that decodes to it, and one character with no such byte makes the whole
// result nullopt. U+0016 has no PDFDocEncoding byte, since 0x16 decodes to U+0017.
static std::optional<std::string> encodeSingleByte(std::string_view utf8, uint32_t (*decode)(unsigned char)) {
    std::string out;
    for (char32_t c : utf8ToUtf32(utf8)) {
        bool found = false;
        if (c < 0x80 && decode(uint8_t(c)) == c) {
            out.push_back(char(c));
            continue;
        }
        for (int b = 0; b < 256; ++b) {
            if (decode(uint8_t(b)) == c &&
                !(decode == pdfDocEncodingToUnicode && (b == 0x7F || b == 0x9F || b == 0xAD))) {
                out.push_back(char(b));
                found = true;
                break;
            }
        }
        if (!found) return std::nullopt;
    }
    return out;
}

std::optional<std::string> utf8ToPdfDocEncoding(std::string_view utf8) {
    return encodeSingleByte(utf8, pdfDocEncodingToUnicode);
}

std::optional<std::string> utf8ToWindows1252(std::string_view utf8) {
    return encodeSingleByte(utf8, windows1252ToUnicode);
}

// Malformed UTF-16 behind FE FF gives an empty string, not a Windows-1252 reading of the bytes.
std::string convertToStr(std::string_view bytes) {
    if (isUnicode(bytes)) return utf16beToUtf8(bytes.substr(2));
    return windows1252ToUtf8(bytes);
}

// FE FF is tested first; the bytes behind a UTF-8 mark are passed through without validation.
std::string convertToText(std::string_view bytes) {
    if (isUnicode(bytes)) return utf16beToUtf8(bytes.substr(2));
    // UTF-8 text strings (PDF 2.0) carry their own mark.
    if (bytes.size() >= 3 && uint8_t(bytes[0]) == 0xEF && uint8_t(bytes[1]) == 0xBB &&
        uint8_t(bytes[2]) == 0xBF)
        return std::string(bytes.substr(3));
    return pdfDocEncodingToUtf8(bytes);
}

// One character without a PDFDocEncoding byte switches the whole string to FE FF plus UTF-16BE.
std::string encodeTextString(std::string_view utf8) {
    if (auto doc = utf8ToPdfDocEncoding(utf8)) return *doc;
    return utf8ToUtf16be(utf8, true);
}

// Characters GBK cannot hold are dropped byte by byte by iconvConvert; a converter iconv cannot
// open gives an empty string.
std::string utf8ToAnsi(std::string_view utf8) {
    return iconvConvert(utf8, "GBK", "UTF-8");
}
std::string ansiToUtf8(std::string_view bytes) {
    return iconvConvert(bytes, "UTF-8", "GBK");
}

// Out-of-range fields, years outside 1..9999 and days past the month's end (29 February only in
// leap years) give kNoDate. The result is whole days from the epoch plus the time as a fraction of
// 86400 seconds: the epoch day is 0, 1970-01-01 is 25569, and 18:00 adds 0.75.
double encodeDate(int year, int month, int day, int hour, int minute, int second) {
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59 || year < 1 || year > 9999)
        return kNoDate;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int maxDay = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day > maxDay) return kNoDate;
    int64_t days = daysFromCivil(year, unsigned(month), unsigned(day)) - kDateEpoch;
    return double(days) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

// Floors so that dates before the epoch still get a time of day counted from midnight: -0.25 is
// day -1 at 18:00. Seconds are rounded, and a fraction that rounds to 86400 becomes 00:00:00 of
// the next day.
DateParts decodeDate(double date) {
    int64_t days = int64_t(std::floor(date));
    double frac = date - double(days);
    int64_t secs = int64_t(std::llround(frac * 86400.0));
    if (secs >= 86400) {
        ++days;
        secs -= 86400;
    }
    // Shifts to the March-based day count daysFromCivil uses, then undoes its steps; the
    // corrections in yoe account for the leap days inside the 400-year era.
    int64_t z = days + kDateEpoch + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, hence the year plus one for
    // them.
    return {int(y + (m <= 2)), int(m), int(d), int(secs / 3600), int((secs / 60) % 60), int(secs % 60)};
}

// Reads from the first 'D', dropping a "D:" prefix, and ignores every ' and " so that +05'30'
// becomes +0530. Fields are fixed width in the order year, month, day, hour, minute, second; a
// missing field takes its default (month and day 1, time 0) and a non-digit counts as 0. Fewer
// than four characters or a date encodeDate rejects give kNoDate; anything after the seconds, such
// as the offset, is not read.
double parseDate(std::string_view s) {
    auto pos = s.find('D');
    if (pos == std::string_view::npos) return kNoDate;
    s.remove_prefix(pos);
    if (s.size() >= 2 && s[1] == ':') s.remove_prefix(2);
    std::string t;
    for (char c : s)
        if (c != '\'' && c != '"') t.push_back(c);
    if (t.size() < 4) return kNoDate;
    size_t at = 0;
    auto field = [&](size_t n, int def) {
        if (at + n > t.size()) return def;
        int v = 0;
        for (size_t i = 0; i < n; ++i) {
            unsigned char c = t[at + i];
            v = v * 10 + (isDigit(c) ? c - '0' : 0);
        }
        at += n;
        return v;
    };
    int year = field(4, 0);
    int month = field(2, 1);
    int day = field(2, 1);
    int hour = field(2, 0);
    int minute = field(2, 0);
    int second = field(2, 0);
    return encodeDate(year, month, day, hour, minute, second);
}

// The offset written is the local offset at the moment of the call, from tm_gmtoff, not the one in
// force at the date; zero is written as Z and +5:30 as +05'30'.
std::string formatDate(double date) {
    if (date == kNoDate) return {};
    DateParts p = decodeDate(date);
    char buf[64];
    std::snprintf(buf, sizeof buf, "D:%04d%02d%02d%02d%02d%02d", p.year, p.month, p.day, p.hour, p.minute,
                  p.second);
    std::string out = buf;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    long off = tm.tm_gmtoff;
    if (off == 0) {
        out += 'Z';
    } else {
        char sign = off > 0 ? '+' : '-';
        long a = off < 0 ? -off : off;
        std::snprintf(buf, sizeof buf, "%c%02ld'%02ld'", sign, a / 3600, (a / 60) % 60);
        out += buf;
    }
    return out;
}

// Local wall-clock time, not UTC, through the same encodeDate path as parsed dates.
double nowAsDate() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return encodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// A null pointer or a non-number gives kUndefined as a double, which isDoubleValid tests for.
double convertToDouble(const PdfBase* o) {
    if (auto n = o ? o->asNumber() : nullptr) return n->doubleValue();
    return double(kUndefined);
}

int32_t convertToInt(const PdfBase* o) {
    if (auto n = o ? o->asNumber() : nullptr) return n->intValue();
    return kUndefined;
}

// Booleans give their value and numbers true when non-zero; null and every other type give def.
bool convertToBoolean(const PdfBase* o, bool def) {
    if (!o) return def;
    if (o->objectType() == PdfBaseType::Boolean) return static_cast<const PdfBoolean*>(o)->value();
    if (auto n = o->asNumber()) return n->doubleValue() != 0;
    return def;
}

} // namespace pdf::PdfUtils
