/*
 * Checks a signature's /ByteRange against the raw file bytes and passes the signed pieces to
 * PKCS#7 verification. checkByteRange requires numeric integer entries in start/length pairs that
 * are non-negative, inside the file, ascending and non-overlapping. It then cuts out the signed
 * pieces, decodes the gap after the first pair as hexadecimal contents, and counts "%%EOF" markers
 * to find the revision at which the signed bytes end. verifySignature runs that check first; if
 * the range is unusable it still parses the message but forces both verification results false.
 */
#include "pdf/base/PdfSignatureCheck.h"

#include "pdf/base/PdfUtils.h"

#include <cmath>

namespace pdf {

namespace {

// More pairs than any signing program writes; a hostile array is cut here.
constexpr size_t kMaxRanges = 64;

// "<" hexadecimal digits and white space ">" and nothing else.
bool decodeHexString(std::string_view text, std::string& out) {
    // Surrounding white space is trimmed first, so the '<' and '>' tests look at the real
    // delimiters.
    size_t begin = 0, end = text.size();
    while (begin < end && PdfUtils::isWhiteSpace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && PdfUtils::isWhiteSpace(static_cast<unsigned char>(text[end - 1])))
        --end;
    if (end - begin < 2 || text[begin] != '<' || text[end - 1] != '>') return false;
    out.clear();
    out.reserve((end - begin) / 2);
    int high = -1;
    // The loop stops short of both delimiters, and white space between digits is skipped.
    for (size_t i = begin + 1; i + 1 < end; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (PdfUtils::isWhiteSpace(c)) continue;
        int v = PdfUtils::hexDigitValue(c);
        if (v < 0) return false;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(char(high * 16 + v));
            high = -1;
        }
    }
    // An odd digit count pads the last digit with a zero low nibble, e.g. "<ABC>" gives bytes
    // 0xAB, 0xC0.
    if (high >= 0) out.push_back(char(high * 16));
    return true;
}

} // namespace

PdfByteRangeCheck checkByteRange(std::string_view file, const PdfBase* byteRange) {
    PdfByteRangeCheck out;
    const PdfArray* array = byteRange ? byteRange->asArray() : nullptr;
    if (!array) {
        out.problem = "/ByteRange is missing or no array";
        return out;
    }
    // The cap is checked before any entry is read, so at most 128 entries are parsed.
    if (array->count() > kMaxRanges * 2) {
        out.problem = "/ByteRange has too many entries";
        return out;
    }
    for (size_t i = 0; i < array->count(); ++i) {
        auto value = array->get(i);
        // Offsets past 2 GiB are read as reals.
        double v = value && (value->objectType() == PdfBaseType::Integer ||
                             value->objectType() == PdfBaseType::Double)
                       ? static_cast<const PdfNumericObject*>(value.get())->doubleValue()
                       : 0.5;
        // Non-numbers were given 0.5 so that they fail the integer test here. The 9e15 bound keeps
        // values within the integers a double holds exactly, which also keeps them within int64_t.
        if (v != std::floor(v) || std::fabs(v) > 9.0e15) {
            out.ranges.clear();
            out.problem = "/ByteRange holds something other than integers";
            return out;
        }
        out.ranges.push_back(int64_t(v));
    }
    if (out.ranges.empty() || out.ranges.size() % 2 != 0) {
        out.problem = "/ByteRange needs pairs of start and length";
        return out;
    }
    const int64_t size = int64_t(file.size());
    int64_t previousEnd = 0;
    for (size_t i = 0; i < out.ranges.size(); i += 2) {
        int64_t start = out.ranges[i], length = out.ranges[i + 1];
        if (start < 0 || length < 0) {
            out.problem = "/ByteRange has a negative start or length";
            break;
        }
        // The test is written as length > size - start so that start + length cannot overflow.
        if (start > size || length > size - start) {
            out.problem = "/ByteRange reaches beyond the end of the file";
            break;
        }
        // A start equal to the previous end is accepted, so adjacent ranges pass.
        if (start < previousEnd) {
            out.problem = "/ByteRange has ranges that overlap or are out of order";
            break;
        }
        previousEnd = start + length;
    }
    if (!out.problem.empty()) return out;
    for (size_t i = 0; i < out.ranges.size(); i += 2)
        out.pieces.push_back(file.substr(size_t(out.ranges[i]), size_t(out.ranges[i + 1])));

    // Only the gap between the first two pairs is read; e.g. ranges [0,100,300,50] give a gap of
    // bytes 100 to 299. The order check above guarantees ranges[2] >= gapStart.
    if (out.ranges.size() >= 4) {
        int64_t gapStart = out.ranges[0] + out.ranges[1];
        std::string_view gap = file.substr(size_t(gapStart), size_t(out.ranges[2] - gapStart));
        out.gapIsContents = decodeHexString(gap, out.contents);
        if (!out.gapIsContents) out.contents.clear();
    }
    // Holds only for exactly two pairs starting at 0 and ending at the file's last byte, with a
    // hexadecimal gap.
    out.coversWholeFile = out.gapIsContents && out.ranges.size() == 4 && out.ranges[0] == 0 &&
                          out.ranges[2] + out.ranges[3] == size;
    // Where the file's revisions end: after each "%%EOF", with or without its line end.
    const int64_t end = out.ranges[out.ranges.size() - 2] + out.ranges.back();
    // revisions counts every marker. revision keeps the 1-based index of the last marker the
    // signed bytes end at; e.g. a range ending right after the second of three markers gives
    // revisions 3 and revision 2.
    for (size_t at = file.find("%%EOF"); at != std::string_view::npos; at = file.find("%%EOF", at + 5)) {
        size_t after = at + 5, withLineEnd = after;
        if (withLineEnd < file.size() && file[withLineEnd] == '\r') ++withLineEnd;
        if (withLineEnd < file.size() && file[withLineEnd] == '\n') ++withLineEnd;
        ++out.revisions;
        if (int64_t(after) == end || int64_t(withLineEnd) == end) {
            out.endsAtRevision = true;
            out.revision = out.revisions;
        }
    }
    // Full coverage with no marker at the end still counts as at least one revision.
    if (out.coversWholeFile && !out.endsAtRevision) out.revision = out.revisions = std::max(out.revisions, 1);
    return out;
}

PdfSignatureVerification verifySignature(std::string_view file, const PdfBase* byteRange,
                                         const std::string& contentsFromDictionary) {
    PdfSignatureVerification out;
    out.byteRange = checkByteRange(file, byteRange);
    if (!out.byteRange.problem.empty()) {
        // The signed bytes cannot be found (a damaged or cut file): nothing verifies, but the
        // message still tells who signed and with which digest.
        out.pkcs7 = crypto::checkPkcs7Signature(contentsFromDictionary, {});
        out.pkcs7.digestMatches = false;
        out.pkcs7.signatureValid = false;
        out.pkcs7.error = out.byteRange.problem;
        return out;
    }
    // Contents decoded from the file's gap are preferred over the dictionary's string.
    const std::string& contents =
        out.byteRange.gapIsContents ? out.byteRange.contents : contentsFromDictionary;
    out.pkcs7 = crypto::checkPkcs7Signature(contents, out.byteRange.pieces);
    return out;
}

} // namespace pdf
