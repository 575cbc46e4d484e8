// JPEG 2000 codestreams and JP2 files through the tile-row source.
#include "pdf/graphics/codecs/JPXImage.h"

#include <cstdint>
#include <string>
#include <vector>

// Only a JPXException counts as a clean refusal. Any other exception escapes the entry point and
// is reported by the fuzzer like a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto source = pdf::JPXImage::createScanlineSource(
            std::string(reinterpret_cast<const char*>(data), size), true, 64, 64);
        // Images above 1 << 22 pixels, such as 4096 x 2048, are skipped so the row loop stays
        // short. The product is taken in 64 bits so it cannot overflow.
        if (int64_t(source->width()) * source->height() > (int64_t(1) << 22)) return 0;
        // One buffer of width times component count bytes is reused for every readRow call.
        std::vector<uint8_t> row(size_t(source->width()) * source->componentCount());
        for (int y = 0; y < source->height(); ++y)
            source->readRow(row.data());
    } catch (const pdf::JPXException&) {
    }
    return 0;
}
