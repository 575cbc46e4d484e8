// Name trees (ISO 32000-1 §7.9.6): byte-string keys in sorted order, spread over /Kids nodes with
// /Names leaves. Used for named destinations and embedded files. Trees from files may be damaged:
// nodes reached twice (loops, shared kids) are read once and nesting is bounded.
#pragma once

#include "pdf/base/PdfObjects.h"

#include <functional>
#include <string>
#include <string_view>

namespace pdf {

class PdfNameTree {
public:
    static constexpr int kMaxDepth = 64;

    // Called for every key/value pair in tree order; return false to stop. The value is resolved
    // (an indirect value keeps its object number). Keys that are names instead of strings are
    // taken as their bytes.
    using Visitor = std::function<bool(const std::string& key, const Ref<PdfBase>& value)>;

    // Walks the whole tree. Returns false when the walk was stopped by the visitor.
    static bool forEach(const Ref<PdfDictionary>& root, const Visitor& visit);

    // The value of a key; none when the key is absent. /Limits guide the descent; nodes whose
    // limits are missing or unreadable are searched as well.
    static Ref<PdfBase> find(const Ref<PdfDictionary>& root, std::string_view key);
};

} // namespace pdf
