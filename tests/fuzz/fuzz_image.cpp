// The image pipeline: an image dictionary (PDF text up to the first NUL byte, objects 1 and 2
// being further streams after later NUL bytes) and its data, decoded at a small device size.
#include "pdf/base/PdfException.h"
#include "pdf/base/PdfObjects.h"
#include "pdf/base/PdfParser.h"
#include "pdf/graphics/images/PdfImageDecoder.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {
// A resolver over a map of numbered objects; a number not in the map resolves to null.
class Objects : public pdf::IPdfResolver {
public:
    pdf::Ref<pdf::PdfBase> resolveReference(int32_t number, int32_t) override {
        auto it = objects.find(number);
        return it == objects.end() ? nullptr : it->second;
    }
    std::map<int32_t, pdf::Ref<pdf::PdfBase>> objects;
};

pdf::Ref<pdf::PdfStream> stream(Objects& objects, std::string_view dict, std::string_view data,
                                int32_t number) {
    pdf::PdfParser parser(dict);
    // With the resolver set, references in the dictionary text resolve to the streams registered
    // earlier.
    parser.setResolver(&objects, true);
    auto d = parser.readDictionary();
    // Unreadable dictionary text yields no stream and registers nothing.
    if (!d) return nullptr;
    auto s = pdf::makeRef<pdf::PdfStream>(d, std::string(data));
    s->setNumber(number, 0);
    objects.objects[number] = s;
    return s;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    // dict \0 data \0 dict1 \0 data1 \0 dict2 \0 data2
    std::vector<std::string_view> parts;
    size_t start = 0;
    // Splits at no more than five NUL bytes, so there are at most six parts and any later NUL
    // bytes stay inside the last part; e.g. "A\0B" gives the parts "A" and "B".
    while (parts.size() < 5) {
        size_t nul = in.find('\0', start);
        if (nul == std::string_view::npos) break;
        parts.push_back(in.substr(start, nul - start));
        start = nul + 1;
    }
    // An input ending in a NUL byte leaves an empty last part.
    parts.push_back(in.substr(std::min(start, in.size())));
    if (parts.size() < 2) return 0;
    try {
        Objects objects;
        // Parts 2 and 3 become object 1 and parts 4 and 5 object 2; a dictionary with no data part
        // after it is not built.
        for (size_t i = 2; i + 1 < parts.size(); i += 2)
            stream(objects, parts[i], parts[i + 1], int32_t(i / 2));
        // The image gets number 10, clear of objects 1 and 2 that its dictionary may refer to.
        auto image = stream(objects, parts[0], parts[1], 10);
        if (!image) return 0;
        // Device width 1 to 97 comes from the last byte, with height w / 2 + 1; a last byte of 200
        // gives 200 % 97 = 6, so width 7 and height 4.
        int w = size > 0 ? 1 + data[size - 1] % 97 : 8;
        auto decoded = pdf::PdfImageDecoder::decodeXObject(image, nullptr, nullptr, w, w / 2 + 1);
        // A decoded image must have a positive width and a stride of at least that width, else the
        // run traps.
        if (decoded && (decoded->width() <= 0 || decoded->stride() < decoded->width())) __builtin_trap();
    } catch (const pdf::PdfAbortException&) {
    }
    return 0;
}
