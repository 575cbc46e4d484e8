#include "pdf/base/filters/PdfFilter.h"

#include "pdf/base/PdfException.h"

#include <mutex>

namespace pdf {

namespace {
// Abbreviations used in inline images (ISO 32000-1 §8.9.7, Table 94).
std::string_view fullFilterName(std::string_view name) {
    if (name == "AHx") return "ASCIIHexDecode";
    if (name == "A85") return "ASCII85Decode";
    if (name == "LZW") return "LZWDecode";
    if (name == "Fl") return "FlateDecode";
    if (name == "RL") return "RunLengthDecode";
    if (name == "CCF") return "CCITTFaxDecode";
    if (name == "DCT") return "DCTDecode";
    return name;
}
} // namespace

PdfFilterRegistry& PdfFilterRegistry::instance() {
    static PdfFilterRegistry registry;
    static std::once_flag once;
    std::call_once(once, [] { registerStandardFilters(registry); });
    return registry;
}

void PdfFilterRegistry::add(std::string name, PdfFilterFactory factory) {
    m_factories.emplace_back(std::move(name), std::move(factory));
}

std::unique_ptr<PdfFilter> PdfFilterRegistry::create(std::string_view name) const {
    name = fullFilterName(name);
    for (auto& [n, f] : m_factories)
        if (n == name) return f();
    return nullptr;
}

PdfFilterChainResult applyFilterChain(const PdfDictionary& dict, std::string data, size_t maxOutput,
                                      bool stopAtImageFilters) {
    PdfFilterChainResult result;
    std::vector<std::string> names;
    std::vector<Ref<PdfDictionary>> params;
    auto filter = dict.get("Filter");
    if (!filter) filter = dict.get("F");
    auto parms = dict.get("DecodeParms");
    if (!parms) parms = dict.get("DP");
    if (filter) {
        if (auto n = filter->asName()) {
            names.push_back(n->name());
            params.push_back(parms ? Ref<PdfDictionary>(parms->dictionaryOf()) : nullptr);
        } else if (auto a = filter->asArray()) {
            auto pa = parms ? Ref<PdfArray>(parms->asArray()) : nullptr;
            for (size_t i = 0; i < a->count(); ++i) {
                names.push_back(a->getName(i));
                params.push_back(pa ? pa->getDictionary(i) : nullptr);
            }
        }
    }
    auto& registry = PdfFilterRegistry::instance();
    for (size_t i = 0; i < names.size(); ++i) {
        auto f = registry.create(names[i]);
        if (!f || (stopAtImageFilters && f->isImageFilter())) {
            // An unknown filter, or an image filter left to the image layer: hand over what remains.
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
