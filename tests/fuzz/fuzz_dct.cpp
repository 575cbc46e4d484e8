// JPEG data through libjpeg-turbo, with the retry that patches the frame height.
#include "pdf/base/PdfException.h"
#include "pdf/graphics/codecs/PdfDCTDecoder.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto source = pdf::PdfDCTDecoder::createScanlineSource(
            std::string(reinterpret_cast<const char*>(data), size), 32, 32, 48);
        // Skips images above 2^22 = 4194304 pixels, computed in 64 bits so large dimensions cannot
        // overflow; 2048 by 2048 passes, 2049 by 2048 does not.
        if (int64_t(source->width()) * source->height() > (int64_t(1) << 22)) return 0;
        // One row holds width times component count bytes and is reused for every row.
        std::vector<uint8_t> row(size_t(source->width()) * source->componentCount());
        for (int y = 0; y < source->height(); ++y)
            source->readRow(row.data());
    } catch (const pdf::PdfAbortException&) {
    }
    return 0;
}
