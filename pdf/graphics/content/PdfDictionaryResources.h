// Resources read straight from a resource dictionary (forms, patterns, Type 3 fonts, appearances).
#pragma once

#include "pdf/model/PdfResources.h"

namespace pdf {

class PdfDictionaryResources : public PdfResources {
public:
    explicit PdfDictionaryResources(Ref<PdfDictionary> dictionary, const PdfResources* fallback = nullptr)
        : m_dictionary(std::move(dictionary)), m_fallback(fallback) {}
    Ref<PdfDictionary> dictionary() const override { return m_dictionary; }
    Ref<PdfBase> lookup(std::string_view category, std::string_view name) const override;
    int32_t lookupNumber(std::string_view category, std::string_view name) const override;

private:
    Ref<PdfDictionary> m_dictionary;
    const PdfResources* m_fallback; // consulted when the dictionary lacks the entry (not owned)
};

} // namespace pdf
