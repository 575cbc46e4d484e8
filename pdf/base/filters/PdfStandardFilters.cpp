/*
 * Registers every built-in decoder in the filter registry under its full name and its inline-image
 * abbreviation. Each name maps to a factory that builds a new filter instance per request. Both
 * names of a filter share one factory. The image codecs and Crypt map to pass-through filters, and
 * the image codecs report isImageFilter() as true so that the chain can hand them on.
 */
#include "pdf/base/filters/PdfASCIIDecodeFilters.h"
#include "pdf/base/filters/PdfCCITTFaxDecodeFilter.h"
#include "pdf/base/filters/PdfFilter.h"
#include "pdf/base/filters/PdfFlateLZWDecodeFilter.h"
#include "pdf/base/filters/PdfImageFilters.h"
#include "pdf/base/filters/PdfRunLengthDecodeFilter.h"

namespace pdf {

namespace {
template <class F, class... Args>
void addFilter(PdfFilterRegistry& registry, std::string name, std::string shortName, Args... args) {
    // The constructor arguments are captured by value, so each call of the factory builds a new,
    // separate filter.
    PdfFilterFactory factory = [args...] { return std::make_unique<F>(args...); };
    registry.add(name, factory);
    // When both names are the same, as for JBIG2Decode and Crypt, the filter is registered once.
    if (shortName != name) registry.add(shortName, factory);
}
} // namespace

// Full names and the abbreviations of inline images (ISO 32000-1 §8.9.7, Table 94).
void registerStandardFilters(PdfFilterRegistry& registry) {
    addFilter<PdfFlateDecodeFilter>(registry, "FlateDecode", "Fl");
    addFilter<PdfLZWDecodeFilter>(registry, "LZWDecode", "LZW");
    addFilter<PdfASCIIHexDecodeFilter>(registry, "ASCIIHexDecode", "AHx");
    addFilter<PdfASCII85DecodeFilter>(registry, "ASCII85Decode", "A85");
    addFilter<PdfRunLengthDecodeFilter>(registry, "RunLengthDecode", "RL");
    addFilter<PdfDCTDecodeFilter>(registry, "DCTDecode", "DCT");
    addFilter<PdfCCITTFaxDecodeFilter>(registry, "CCITTFaxDecode", "CCF");
    addFilter<PdfJBIG2DecodeFilter>(registry, "JBIG2Decode", "JBIG2Decode");
    addFilter<PdfJPXDecodeFilter>(registry, "JPXDecode", "JPX");
    // Decryption happens before the chain runs; the Crypt filter itself passes the data on.
    addFilter<PdfUnknownStreamFilter>(registry, "Crypt", "Crypt");
}

} // namespace pdf
