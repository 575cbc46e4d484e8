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
    // An indirect resource dictionary, read from the resolver on first use (opening a document
    // does not parse the resources of its pages).
    PdfResourcesImpl(IPdfResolver* resolver, int32_t number);

    // Empty (never null) when the reference names no dictionary.
    Ref<PdfDictionary> dictionary() const override;
    Ref<PdfBase> lookup(std::string_view category, std::string_view name) const override;
    int32_t lookupNumber(std::string_view category, std::string_view name) const override;

    // The category's dictionary (/Font, /XObject, ...), resolved once; null when absent.
    Ref<PdfDictionary> category(std::string_view category) const;
    // Drops the resolved categories; they are read again on the next lookup.
    void pack();

private:
    IPdfResolver* m_resolver = nullptr;
    int32_t m_number = kUndefined;
    mutable Ref<PdfDictionary> m_dictionary; // guarded by m_lock until resolved
    mutable std::mutex m_lock;
    mutable std::map<std::string, Ref<PdfDictionary>, std::less<>> m_categories;
};

} // namespace pdf
