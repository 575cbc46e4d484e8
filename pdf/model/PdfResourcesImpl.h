// The resources of one /Resources dictionary, shared by every page, page-tree node and form that
// uses the same dictionary. Category dictionaries are looked up lazily under the resources lock.
#pragma once

#include "pdf/model/PdfResources.h"

#include <map>
#include <mutex>
#include <string>

namespace pdf {

class PdfResourcesImpl : public PdfResources {
public:
    explicit PdfResourcesImpl(Ref<PdfDictionary> dictionary);

    Ref<PdfDictionary> dictionary() const override { return m_dictionary; }
    Ref<PdfBase> lookup(std::string_view category, std::string_view name) const override;
    int32_t lookupNumber(std::string_view category, std::string_view name) const override;

    // The category's dictionary (/Font, /XObject, ...), resolved once; null when absent.
    Ref<PdfDictionary> category(std::string_view category) const;
    // Drops the resolved categories; they are read again on the next lookup.
    void pack();

private:
    Ref<PdfDictionary> m_dictionary;
    mutable std::mutex m_lock;
    mutable std::map<std::string, Ref<PdfDictionary>, std::less<>> m_categories;
};

} // namespace pdf
