/*
 * Edits name trees in place. insert descends from the root through /Kids, taking at each level the
 * first kid whose upper limit is not below the key. It stops at a node that has /Names or no kids,
 * splices the new pair into that leaf's sorted /Names, then widens /Limits on every path node
 * below the root. remove walks the whole tree and deletes every matching pair. uniqueKey draws
 * random GUID text until PdfNameTree::find reports it absent. Visited object numbers and kMaxDepth
 * bound each descent.
 */
#include "pdf/model/PdfNameTreeEditor.h"

#include "pdf/model/PdfNameTree.h"

#include <cstdio>
#include <random>
#include <unordered_set>
#include <vector>

namespace pdf {

namespace {

// Reads keys the same way the name-tree reader does: a string gives its bytes and a name gives its
// name.
bool keyOf(const Ref<PdfBase>& object, std::string& key) {
    if (!object) return false;
    if (auto s = object->asString()) {
        key = s->bytes();
        return true;
    }
    if (auto n = object->asName()) {
        key = n->name();
        return true;
    }
    return false;
}

// Indirect nodes already entered; direct nodes cannot form a loop.
bool enter(std::unordered_set<int32_t>& visited, const PdfDictionary& node) {
    // Only indirect nodes, those with a positive object number, are tracked; entering one a second
    // time returns false.
    if (node.number() == kUndefined || node.number() <= 0) return true;
    return visited.insert(node.number()).second;
}

// The upper limit of a kid; false when it has none that can be read.
bool upperLimit(const PdfDictionary& node, std::string& high) {
    auto limits = node.getArray("Limits");
    // Only the second limit entry is needed to choose a kid during insert.
    return limits && limits->count() >= 2 && keyOf(limits->get(1), high);
}

void widenLimits(PdfDictionary& node, const std::string& key) {
    auto limits = node.getArray("Limits");
    std::string low, high;
    if (!limits || limits->count() < 2 || !keyOf(limits->get(0), low) || !keyOf(limits->get(1), high)) {
        // A node without readable limits: take the range of its own /Names when it has them.
        low = high = key;
        if (auto names = node.getArray("Names")) {
            std::string k;
            for (size_t i = 0; i + 1 < names->count(); i += 2)
                if (keyOf(names->get(i), k)) {
                    if (k < low) low = k;
                    if (k > high) high = k;
                }
        }
    }
    // Example: limits (c, f) with key a become (a, f). A key already inside leaves the range as it
    // was, but the limits are still written anew.
    if (key < low) low = key;
    if (key > high) high = key;
    // A new array replaces the old one, so limits that were names are stored back as strings.
    auto fresh = makeRef<PdfArray>();
    fresh->addString(low);
    fresh->addString(high);
    node.set("Limits", fresh);
}

bool removeIn(const Ref<PdfDictionary>& node, std::string_view key, std::unordered_set<int32_t>& visited,
              int depth) {
    // A null node, a node that is too deep or a node already visited reports nothing found.
    if (!node || depth > PdfNameTree::kMaxDepth || !enter(visited, *node)) return false;
    bool found = false;
    if (auto names = node->getArray("Names")) {
        std::string k;
        // i advances only past a pair that stays. After a removal the next pair has moved to i.
        // The value is removed before the key so that i still points at the key when it is
        // removed.
        for (size_t i = 0; i + 1 < names->count();) {
            if (keyOf(names->get(i), k) && k == key) {
                names->remove(i + 1);
                names->remove(i);
                found = true;
            } else {
                i += 2;
            }
        }
    }
    // Every kid is searched without looking at /Limits, so matching pairs anywhere in the tree are
    // removed.
    if (auto kids = node->getArray("Kids"))
        for (size_t i = 0; i < kids->count(); ++i)
            if (removeIn(kids->getDictionary(i), key, visited, depth + 1)) found = true;
    return found;
}

} // namespace

bool PdfNameTreeEditor::insert(const Ref<PdfDictionary>& root, const std::string& key, Ref<PdfBase> value) {
    if (!root) return false;
    std::unordered_set<int32_t> visited;
    std::vector<Ref<PdfDictionary>> path; // nodes below the root, whose limits must cover the key
    Ref<PdfDictionary> node = root;
    for (int depth = 0;; ++depth) {
        // A loop or excessive depth aborts the insert before anything has been changed.
        if (depth > PdfNameTree::kMaxDepth || !enter(visited, *node)) return false;
        auto kids = node->getArray("Kids");
        // A node with /Names is taken as the leaf even when it also has /Kids, and a node without
        // kids ends the descent too.
        if (!kids || kids->empty() || node->getArray("Names")) break;
        // The first kid whose range ends at or after the key, else the last readable one.
        Ref<PdfDictionary> next;
        for (size_t i = 0; i < kids->count(); ++i) {
            auto kid = kids->getDictionary(i);
            if (!kid) continue;
            next = kid;
            std::string high;
            // Example: kids with upper limits c and m. Key f stops at the second kid. Key x passes
            // both and keeps the last one, whose limits widenLimits then extends to x. A kid
            // without readable limits never triggers the break but may still be the fallback.
            if (upperLimit(*kid, high) && key <= high) break;
        }
        // None of the kids is a readable dictionary.
        if (!next) return false;
        path.push_back(next);
        node = next;
    }
    auto names = node->getArray("Names");
    if (!names) {
        names = makeRef<PdfArray>(node->resolver());
        node->set("Names", names);
    }
    // The default is the end, rounded down to an even index, so a lone trailing entry is moved
    // behind the new pair instead of being split from it.
    size_t at = names->count() & ~size_t(1);
    std::string k;
    // The pair goes before the first key that sorts after it. Equal keys stay in front, so a
    // duplicate key is added behind the existing pair rather than replacing it.
    for (size_t i = 0; i + 1 < names->count(); i += 2)
        if (keyOf(names->get(i), k) && key < k) {
            at = i;
            break;
        }
    // Entries from at onward are saved, the array is cut back to at, and the saved entries are
    // appended again after the new pair, which shifts them two places.
    std::vector<Ref<PdfBase>> rest;
    for (size_t i = at; i < names->count(); ++i)
        rest.push_back(names->raw(i));
    while (names->count() > at)
        names->remove(names->count() - 1);
    names->add(makeRef<PdfString>(key));
    names->add(std::move(value));
    for (auto& r : rest)
        names->add(r);
    // Only nodes below the root are widened; the root's own /Limits are left unchanged.
    for (auto& n : path)
        widenLimits(*n, key);
    return true;
}

bool PdfNameTreeEditor::remove(const Ref<PdfDictionary>& root, std::string_view key) {
    std::unordered_set<int32_t> visited;
    return removeIn(root, key, visited, 0);
}

std::string PdfNameTreeEditor::uniqueKey(const Ref<PdfDictionary>& root) {
    std::random_device device;
    std::mt19937_64 random(device());
    for (;;) {
        uint64_t a = random(), b = random();
        char text[40];
        // Two 64-bit draws fill the brace-wrapped hex fields; the last field takes the low 48 bits
        // of b as 12 hex digits.
        std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%012llX}", unsigned(a >> 32),
                      unsigned(a >> 16) & 0xFFFF, unsigned(a) & 0xFFFF, unsigned(b >> 48),
                      (unsigned long long)(b & 0xFFFFFFFFFFFFull));
        // Without a root the first key drawn is returned; otherwise drawing repeats until find
        // reports the key absent.
        if (!root || !PdfNameTree::find(root, text)) return text;
    }
}

} // namespace pdf
