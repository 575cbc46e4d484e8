/*
 * Runs UTF-8 text through ICU's SASLprep profile in three steps: convert it to UTF-16, prepare it
 * with unassigned code points allowed, then convert it back to UTF-8. The profile is opened once
 * and shared by every call. Each ICU conversion is called twice, first to measure and then to
 * fill, and any failure gives nothing.
 */
#include "pdf/base/crypto/PdfSaslPrep.h"

#include <unicode/usprep.h>
#include <unicode/ustring.h>

#include <climits>
#include <mutex>
#include <vector>

namespace pdf::crypto {

namespace {

// Opens the profile on first use under call_once, so concurrent callers all see the same result.
// When opening fails, the null is kept and every later call returns nullopt without trying to open
// it again.
UStringPrepProfile* profile() {
    static UStringPrepProfile* p = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        UErrorCode status = U_ZERO_ERROR;
        p = usprep_openByType(USPREP_RFC4013_SASLPREP, &status);
        if (U_FAILURE(status)) p = nullptr;
    });
    return p;
}

} // namespace

std::optional<std::string> saslPrep(std::string_view utf8) {
    // Limits the input so that its UTF-16 length fits the int32_t lengths ICU takes. That length
    // never exceeds the byte count.
    if (utf8.size() > INT_MAX / 4) return std::nullopt;
    UStringPrepProfile* prep = profile();
    if (!prep) return std::nullopt;

    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // Preflight call with no buffer. ICU reports the UTF-16 length with U_BUFFER_OVERFLOW_ERROR,
    // which is expected here; any other failure means the input was refused.
    u_strFromUTF8(nullptr, 0, &length, utf8.data(), int32_t(utf8.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    // The extra unit leaves room for the terminator ICU writes when space allows.
    std::vector<UChar> source(size_t(length) + 1);
    status = U_ZERO_ERROR;
    u_strFromUTF8(source.data(), int32_t(source.size()), &length, utf8.data(), int32_t(utf8.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;

    // NFKC can expand a character many times over; grow the buffer when ICU asks for more.
    std::vector<UChar> prepared(size_t(length) * 4 + 16);
    int32_t preparedLength = 0;
    // At most two passes. The first uses the estimated buffer; on overflow, the second uses
    // exactly the size ICU reported in preparedLength. A second overflow leaves status failing, so
    // nothing is returned.
    for (int attempt = 0; attempt < 2; ++attempt) {
        status = U_ZERO_ERROR;
        preparedLength = usprep_prepare(prep, source.data(), length, prepared.data(),
                                        int32_t(prepared.size()), USPREP_ALLOW_UNASSIGNED, nullptr, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            prepared.resize(size_t(preparedLength) + 1);
            continue;
        }
        break;
    }
    if (U_FAILURE(status)) return std::nullopt;

    status = U_ZERO_ERROR;
    int32_t outLength = 0;
    // Preflight for the UTF-8 byte count, as with the first conversion.
    u_strToUTF8(nullptr, 0, &outLength, prepared.data(), preparedLength, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    // Sized without a terminator byte, so the filling call may end with
    // U_STRING_NOT_TERMINATED_WARNING, which the check below accepts.
    std::string out(size_t(outLength), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), outLength, &outLength, prepared.data(), preparedLength, &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
    return out;
}

} // namespace pdf::crypto
