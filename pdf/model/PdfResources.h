// A resource dictionary shared by the pages and forms that use it. Category lookups are built
// lazily under the resources lock.
#pragma once

#include "pdf/base/PdfObjects.h"

#include <mutex>
#include <string>
#include <string_view>

namespace pdf {

class PdfResources {
public:
    virtual ~PdfResources() = default;
    virtual Ref<PdfDictionary> dictionary() const = 0;
    // The value named in a category (/Font, /XObject, /ColorSpace, /Pattern, /Shading, /ExtGState,
    // /Properties), references resolved; null when absent.
    virtual Ref<PdfBase> lookup(std::string_view category, std::string_view name) const = 0;
    // The object number of the value (for caches keyed by object); kUndefined for direct values.
    virtual int32_t lookupNumber(std::string_view category, std::string_view name) const = 0;
};

} // namespace pdf
