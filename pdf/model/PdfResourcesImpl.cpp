/*
 * Holds one resource dictionary, either given directly or resolved from an object number on first
 * use, and caches each category dictionary by name. The dictionary and the categories are both
 * filled the same way: check under m_lock, resolve outside it, then check again before storing, so
 * the first stored value wins and every caller gets that value. lookup and lookupNumber go through
 * category, and pack clears only the category cache.
 */
#include "pdf/model/PdfResourcesImpl.h"

namespace pdf {

PdfResourcesImpl::PdfResourcesImpl(Ref<PdfDictionary> dictionary)
    : m_dictionary(dictionary ? std::move(dictionary) : makeRef<PdfDictionary>()) {}

PdfResourcesImpl::PdfResourcesImpl(IPdfResolver* resolver, int32_t number)
    : m_resolver(resolver), m_number(number) {}

Ref<PdfDictionary> PdfResourcesImpl::dictionary() const {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_dictionary) return m_dictionary;
    }
    // Resolved outside the resources lock: the repository takes its own lock.
    Ref<PdfBase> object = m_resolver ? m_resolver->resolveReference(m_number, 0) : nullptr;
    // A failed resolution, or an object that is not a dictionary, yields an empty dictionary. It
    // is then stored and never resolved again.
    Ref<PdfDictionary> dict = object ? Ref<PdfDictionary>(object->dictionaryOf()) : nullptr;
    if (!dict) dict = makeRef<PdfDictionary>();
    std::lock_guard<std::mutex> lock(m_lock);
    // Another thread may have stored a dictionary in the meantime; that value is kept.
    if (!m_dictionary) m_dictionary = dict;
    return m_dictionary;
}

Ref<PdfDictionary> PdfResourcesImpl::category(std::string_view name) const {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_categories.find(name);
        if (it != m_categories.end()) return it->second;
    }
    // Resolved outside the resources lock: the repository takes its own lock.
    Ref<PdfDictionary> dict = dictionary()->getDictionary(name);
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_categories.find(name);
    if (it != m_categories.end()) return it->second; // another thread was first
    // An absent category is cached as null as well, so it is not looked up again until pack().
    m_categories.emplace(std::string(name), dict);
    return dict;
}

Ref<PdfBase> PdfResourcesImpl::lookup(std::string_view categoryName, std::string_view name) const {
    auto dict = category(categoryName);
    if (!dict) return nullptr;
    auto value = dict->get(name);
    // An explicit null value counts as absent.
    if (value && value->isNull()) return nullptr;
    return value;
}

int32_t PdfResourcesImpl::lookupNumber(std::string_view categoryName, std::string_view name) const {
    auto dict = category(categoryName);
    if (!dict) return kUndefined;
    return dict->getReferenceNumber(name);
}

void PdfResourcesImpl::pack() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_categories.clear();
}

} // namespace pdf
