// Small helpers for graphics tests: objects from PDF text, numbered objects and a resources fake.
#pragma once

#include "pdf/base/PdfObjects.h"
#include "pdf/base/PdfParser.h"
#include "pdf/model/PdfResources.h"

#include <list>
#include <map>
#include <string>

namespace pdf::testing {

// Holds numbered objects ("n 0 R" in parsed text resolves to them) and answers resource lookups
// from a dictionary of categories.
class FakeDocument : public IPdfResolver, public PdfResources {
public:
    Ref<PdfBase> resolveReference(int32_t number, int32_t) override {
        auto it = m_objects.find(number);
        return it == m_objects.end() ? nullptr : it->second;
    }

    // Parses one object from text; references in it resolve through this document.
    Ref<PdfBase> parse(const std::string& text) {
        m_texts.push_back(text);
        PdfParser parser(m_texts.back());
        parser.setResolver(this, true);
        return parser.readObject();
    }
    void add(int number, Ref<PdfBase> object) { m_objects[number] = std::move(object); }
    void add(int number, const std::string& text) { add(number, parse(text)); }
    // A stream object whose dictionary is given as text and whose data is bytes.
    Ref<PdfStream> addStream(int number, const std::string& dictText, std::string data) {
        Ref<PdfBase> d = parse(dictText);
        Ref<PdfDictionary> dict(d->asDictionary());
        dict->setInteger("Length", int32_t(data.size()));
        auto s = makeRef<PdfStream>(dict, std::move(data));
        add(number, s);
        return s;
    }
    // Resources: a dictionary of categories, e.g. "<< /ColorSpace << /CS0 [/ICCBased 5 0 R] >> >>".
    void setResources(const std::string& text) {
        m_resources = Ref<PdfDictionary>(parse(text)->asDictionary());
    }

    Ref<PdfDictionary> dictionary() const override { return m_resources; }
    Ref<PdfBase> lookup(std::string_view category, std::string_view name) const override {
        if (!m_resources) return nullptr;
        auto cat = m_resources->getDictionary(category);
        return cat ? cat->get(name) : nullptr;
    }
    int32_t lookupNumber(std::string_view, std::string_view) const override { return kUndefined; }

private:
    std::map<int, Ref<PdfBase>> m_objects;
    std::list<std::string> m_texts;
    Ref<PdfDictionary> m_resources;
};

} // namespace pdf::testing
