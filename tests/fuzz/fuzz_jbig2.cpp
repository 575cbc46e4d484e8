// Embedded JBIG2 streams with global segments: the first two bytes give the length of the globals.
#include "pdf/graphics/codecs/JBIG2Image.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t globals = std::min<size_t>(size - 2, size_t(data[0]) << 8 | data[1]);
    std::string_view all(reinterpret_cast<const char*>(data) + 2, size - 2);
    auto bits = pdf::JBIG2Image::decode(all.substr(globals), all.substr(0, globals), 200, 100);
    if (!bits.empty() && bits.size() != size_t(25) * 100) __builtin_trap();
    return 0;
}
