/*
 * Answers resource lookups from one resource dictionary. Any category or entry it lacks goes to
 * the fallback, if one was given, so an inner resource scope falls through to an enclosing one.
 */
#include "pdf/graphics/content/PdfDictionaryResources.h"

namespace pdf {

Ref<PdfBase> PdfDictionaryResources::lookup(std::string_view category, std::string_view name) const {
    if (m_dictionary) {
        if (auto cat = m_dictionary->getDictionary(category)) {
            // A null entry counts as missing and so reaches the fallback.
            if (auto value = cat->get(name); value && !value->isNull()) return value;
        }
    }
    return m_fallback ? m_fallback->lookup(category, name) : nullptr;
}

int32_t PdfDictionaryResources::lookupNumber(std::string_view category, std::string_view name) const {
    if (m_dictionary) {
        if (auto cat = m_dictionary->getDictionary(category)) {
            if (cat->contains(name)) {
                // The reference's object number comes first. For a direct entry the value's own
                // number() is returned.
                int32_t n = cat->getReferenceNumber(name);
                if (n != kUndefined) return n;
                auto value = cat->get(name);
                return value ? value->number() : kUndefined;
            }
        }
    }
    return m_fallback ? m_fallback->lookupNumber(category, name) : kUndefined;
}

} // namespace pdf
