#include "pdf/base/filters/PdfFilter.h"

#include "pdf/base/PdfException.h"

#include <mutex>

namespace pdf {

PdfFilterRegistry& PdfFilterRegistry::instance() {
    static PdfFilterRegistry registry;
    static std::once_flag once;
    std::call_once(once, [] { registerStandardFilters(registry); });
    return registry;
}

void PdfFilterRegistry::add(std::string name, PdfFilterFactory factory) {
    // The first registration of a name wins; names compare exactly.
    for (auto& entry : m_factories)
        if (entry.first == name) return;
    m_factories.emplace_back(std::move(name), std::move(factory));
}

std::unique_ptr<PdfFilter> PdfFilterRegistry::create(std::string_view name) const {
    for (auto& [n, f] : m_factories)
        if (n == name) return f();
    return nullptr;
}

PdfFilterChainResult applyFilterChain(const PdfDictionary& dict, std::string data, size_t maxOutput,
                                      bool stopAtImageFilters) {
    PdfFilterChainResult result;
    std::vector<std::string> names;
    std::vector<Ref<PdfDictionary>> params;
    // /F and /DP are the inline-image abbreviations; in a stream dictionary /F is a file
    // specification (a string or dictionary), which is never taken for a filter.
    auto filter = dict.get("Filter");
    auto parms = dict.get("DecodeParms");
    if (!filter) {
        filter = dict.get("F");
        if (filter && !filter->asName() && !filter->asArray()) filter = nullptr;
        if (!parms) parms = dict.get("DP");
    }
    if (filter) {
        if (filter->asName() || filter->asString()) {
            names.push_back(filter->asName() ? filter->asName()->name() : filter->asString()->bytes());
            params.push_back(parms ? Ref<PdfDictionary>(parms->asDictionary()) : nullptr);
        } else if (auto a = filter->asArray()) {
            // One parameter entry per filter; the last entry serves the filters after it.
            auto pa = parms ? Ref<PdfArray>(parms->asArray()) : nullptr;
            for (size_t i = 0; i < a->count(); ++i) {
                auto element = a->get(i);
                std::string name;
                if (element && element->asName())
                    name = element->asName()->name();
                else if (element && element->asString())
                    name = element->asString()->bytes();
                names.push_back(std::move(name));
                params.push_back(pa && !pa->empty() ? pa->getDictionary(std::min(i, pa->count() - 1))
                                                    : nullptr);
            }
        }
    }
    auto& registry = PdfFilterRegistry::instance();
    for (size_t i = 0; i < names.size(); ++i) {
        auto f = registry.create(names[i]);
        if (!f) continue; // an unknown filter passes the data on unchanged
        if (stopAtImageFilters && f->isImageFilter()) {
            // Left to the image layer, with everything after it.
            for (size_t k = i; k < names.size(); ++k) {
                result.remainingFilters.push_back(names[k]);
                result.remainingParams.push_back(params[k]);
            }
            break;
        }
        try {
            data = f->decode(data, params[i].get(), maxOutput);
        } catch (const PdfAbortException&) {
            data.clear();
        }
    }
    if (data.size() > maxOutput) data.resize(maxOutput);
    result.data = std::move(data);
    return result;
}

} // namespace pdf
