// Changes to a name tree in memory (ISO 32000-1 §7.9.6): a key added into the leaf whose range it
// belongs to, in sorted order, with the /Limits on its way widened; a key taken out again. Trees
// from files may be damaged: nodes reached twice are entered once and nesting is bounded.
#pragma once

#include "pdf/base/PdfObjects.h"

#include <string>
#include <string_view>

namespace pdf {

class PdfNameTreeEditor {
public:
    // Adds key -> value. The root gets a /Names array when it has neither /Names nor /Kids.
    // Returns false when no leaf could be found (a damaged tree).
    static bool insert(const Ref<PdfDictionary>& root, const std::string& key, Ref<PdfBase> value);
    // Removes every pair with that key; returns whether one was found.
    static bool remove(const Ref<PdfDictionary>& root, std::string_view key);
    // A key not in the tree yet: a new random GUID text, drawn again while it is taken.
    static std::string uniqueKey(const Ref<PdfDictionary>& root);
};

} // namespace pdf
