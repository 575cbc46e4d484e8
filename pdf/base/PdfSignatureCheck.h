// Checking a signature of a loaded file: its /ByteRange against the file's bytes, and the PKCS #7
// message that the gap between the ranges holds against the bytes the ranges cover.
#pragma once

#include "pdf/base/PdfObjects.h"
#include "pdf/base/crypto/PdfCertificate.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pdf {

struct PdfByteRangeCheck {
    // The pairs (start, length) as written; empty when /ByteRange is no array of integers.
    std::vector<int64_t> ranges;
    // Empty when the ranges are usable: an even number of non-negative integers, starting in
    // order within the file, not overlapping.
    std::string problem;
    // The covered bytes, views into the file.
    std::vector<std::string_view> pieces;
    // The ranges start at 0, end at the end of the file and leave out nothing but /Contents.
    bool coversWholeFile = false;
    // The gap after the first range is exactly one hexadecimal string (the /Contents value).
    bool gapIsContents = false;
    // That string's bytes, when gapIsContents.
    std::string contents;
    // Revisions of the file: each ends after a "%%EOF" marker (and its line end). The ranges end
    // where one of them ends; revision is that revision's number from 1, of revisions.
    bool endsAtRevision = false;
    int revision = 0, revisions = 0;
    // Two ranges from the start of the file around /Contents, ending at the end of the file or of
    // one of its revisions: what a signature must cover to be valid for some revision.
    bool fitsFile() const {
        return problem.empty() && gapIsContents && ranges.size() == 4 && ranges[0] == 0 &&
               (coversWholeFile || endsAtRevision);
    }
    // The length of the revision the ranges cover (their end); -1 when they are unusable.
    int64_t signedLength() const {
        return ranges.size() == 4 && problem.empty() ? ranges[2] + ranges[3] : -1;
    }
};

// Never throws on bad input; what is wrong is in problem.
PdfByteRangeCheck checkByteRange(std::string_view file, const PdfBase* byteRange);

struct PdfSignatureVerification {
    PdfByteRangeCheck byteRange;
    crypto::SignatureCheck pkcs7;
    // Digest and signature check out, over ranges that cover the file or one of its revisions.
    bool valid() const { return byteRange.fitsFile() && pkcs7.digestMatches && pkcs7.signatureValid; }
};

// contentsFromDictionary is used when the gap between the ranges is no hexadecimal string.
PdfSignatureVerification verifySignature(std::string_view file, const PdfBase* byteRange,
                                         const std::string& contentsFromDictionary);

} // namespace pdf
