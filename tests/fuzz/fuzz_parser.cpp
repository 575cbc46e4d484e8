// Drives the object parser (plain and structure mode), the object scanner and the stream
// filters of the streams it finds with arbitrary bytes.
#include "pdf/base/PdfException.h"
#include "pdf/base/PdfObjectScanner.h"
#include "pdf/base/PdfParser.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    std::string_view data(reinterpret_cast<const char*>(bytes), size);
    for (bool structure : {false, true}) {
        pdf::PdfParser parser(data);
        if (structure) parser.setResolver(nullptr, true);
        try {
            // Every call either reads something or moves on; the guard only bounds the time.
            for (int i = 0; i < 100000 && parser.skipSpaces(true); ++i) {
                size_t before = parser.position();
                auto object = parser.readObject();
                if (parser.position() == before && !object) break;
            }
        } catch (const pdf::PdfAbortException&) {
        }
    }
    pdf::PdfObjectScanner scanner(data);
    for (auto& o : scanner.objects()) {
        if (auto* stream = o.object ? o.object->asStream() : nullptr)
            (void)stream->decodedData(false, 1 << 20);
    }
    return 0;
}
