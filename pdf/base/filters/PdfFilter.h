// Stream filters: a process-wide registry from filter name to decoder.
#pragma once

#include "pdf/base/PdfObjects.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace pdf {

class PdfFilter {
public:
    virtual ~PdfFilter() = default;
    // Decodes data with the filter's /DecodeParms (may be null). Never produces more than
    // maxOutput bytes; malformed input yields what could be decoded (or empty data through
    // PdfAbortException, which the chain turns into an empty result).
    virtual std::string decode(std::string_view data, const PdfDictionary* params, size_t maxOutput) = 0;
    // Image filters (DCT, JPX, JBIG2, and CCITT when the image layer asks) are passed on
    // undecoded by the chain so that the image pipeline decodes them itself.
    virtual bool isImageFilter() const { return false; }
};

using PdfFilterFactory = std::function<std::unique_ptr<PdfFilter>()>;

class PdfFilterRegistry {
public:
    static PdfFilterRegistry& instance();
    void add(std::string name, PdfFilterFactory factory);
    // Full names and their abbreviations (/Fl, /AHx, ...) both resolve.
    std::unique_ptr<PdfFilter> create(std::string_view name) const;

private:
    std::vector<std::pair<std::string, PdfFilterFactory>> m_factories;
};

// Registers the built-in filters; called once by the registry.
void registerStandardFilters(PdfFilterRegistry& registry);

struct PdfFilterChainResult {
    std::string data;
    // Names of the filters left undecoded at the end of the chain (image filters), in order.
    std::vector<std::string> remainingFilters;
    std::vector<Ref<PdfDictionary>> remainingParams;
};

// Runs the filters of a stream dictionary over data in order. With stopAtImageFilters the
// chain stops at the first image filter and reports it and what follows.
PdfFilterChainResult applyFilterChain(const PdfDictionary& streamDictionary, std::string data,
                                      size_t maxOutput, bool stopAtImageFilters = false);

} // namespace pdf
