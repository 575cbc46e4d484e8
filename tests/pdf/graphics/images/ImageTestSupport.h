// Building image XObjects in memory for the image tests: dictionaries from PDF text, streams
// registered under object numbers so that "n 0 R" resolves.
#pragma once

#include "pdf/base/PdfObjects.h"
#include "pdf/base/PdfParser.h"
#include "pdf/graphics/images/PdfImageDecoder.h"

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace pdf::test {

class ImageObjects : public IPdfResolver {
public:
    Ref<PdfBase> resolveReference(int32_t number, int32_t) override {
        auto it = m_objects.find(number);
        return it == m_objects.end() ? nullptr : it->second;
    }
    Ref<PdfDictionary> dictionary(const std::string& text) {
        PdfParser parser(text);
        parser.setResolver(this, true);
        return parser.readDictionary();
    }
    // A stream object numbered number with the dictionary text and raw (undecoded) data.
    Ref<PdfStream> stream(int32_t number, const std::string& dict, std::string data) {
        auto s = makeRef<PdfStream>(dictionary(dict), std::move(data));
        s->setNumber(number, 0);
        m_objects[number] = s;
        return s;
    }

private:
    std::map<int32_t, Ref<PdfBase>> m_objects;
};

inline std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s.push_back(char(v));
    return s;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The pixel at (x, y) of an ARGB32 bitmap.
inline uint32_t pixel(const PdfDecodedImage& image, int x, int y) {
    return image.row32(y)[x];
}

} // namespace pdf::test
