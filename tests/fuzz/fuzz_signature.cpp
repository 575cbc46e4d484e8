// Fuzzes the check of a loaded file's signature: the input is a /ByteRange value on its first line
// and the file's bytes after it. The ranges are checked against those bytes, and the gap they leave
// (or, failing that, the bytes themselves) goes to the PKCS #7 reader and verifier. Besides crashes
// it traps when a signature with unusable ranges is called valid.
#include "pdf/base/PdfException.h"
#include "pdf/base/PdfParser.h"
#include "pdf/base/PdfSignatureCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(bytes), size);
    size_t lineEnd = input.find('\n');
    if (lineEnd == std::string_view::npos) return 0;
    std::string_view file = input.substr(lineEnd + 1);
    pdf::Ref<pdf::PdfBase> byteRange;
    try {
        pdf::PdfParser parser(input.substr(0, lineEnd));
        byteRange = parser.readObject();
    } catch (const pdf::PdfAbortException&) {
        return 0;
    }
    auto verification = pdf::verifySignature(file, byteRange.get(), std::string(file.substr(0, 4096)));
    if (verification.valid() && !verification.byteRange.problem.empty()) std::abort();
    if (verification.byteRange.coversWholeFile && !verification.byteRange.gapIsContents) std::abort();
    return 0;
}
