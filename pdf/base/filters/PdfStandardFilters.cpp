#include "pdf/base/filters/PdfAsciiFilters.h"
#include "pdf/base/filters/PdfFilter.h"
#include "pdf/base/filters/PdfFlateFilter.h"

namespace pdf {

namespace {
template <class F, class... Args>
void addFilter(PdfFilterRegistry& registry, std::string name, std::string shortName, Args... args) {
    PdfFilterFactory factory = [args...] { return std::make_unique<F>(args...); };
    registry.add(name, factory);
    if (shortName != name) registry.add(shortName, factory);
}
} // namespace

// Full names and the abbreviations of inline images (ISO 32000-1 §8.9.7, Table 94).
void registerStandardFilters(PdfFilterRegistry& registry) {
    addFilter<PdfFlateFilter>(registry, "FlateDecode", "Fl");
    addFilter<PdfLzwFilter>(registry, "LZWDecode", "LZW");
    addFilter<PdfAsciiHexFilter>(registry, "ASCIIHexDecode", "AHx");
    addFilter<PdfAscii85Filter>(registry, "ASCII85Decode", "A85");
    addFilter<PdfRunLengthFilter>(registry, "RunLengthDecode", "RL");
    addFilter<PdfPassThroughFilter>(registry, "DCTDecode", "DCT", true);
    addFilter<PdfPassThroughFilter>(registry, "JBIG2Decode", "JBIG2Decode", true);
    addFilter<PdfPassThroughFilter>(registry, "JPXDecode", "JPX", true);
    addFilter<PdfPassThroughFilter>(registry, "Crypt", "Crypt", false);
}

} // namespace pdf
