/*
 * Reads name trees that may be damaged. walk reads a node's /Names pairs before it descends into
 * the node's /Kids. It hands each readable key with a non-null value to the visitor and stops the
 * whole walk as soon as the visitor returns false. search descends the same way but skips kids
 * whose /Limits exclude the key. Both use VisitedNodes and a depth bound, so loops and shared kids
 * end the descent.
 */
#include "pdf/model/PdfNameTree.h"

#include <unordered_set>

namespace pdf {

namespace {

// Strings give their bytes and names their name, so both kinds of key compare alike; any other
// object is not a key.
bool keyOf(const Ref<PdfBase>& object, std::string& key) {
    if (!object) return false;
    if (auto* s = object->asString()) {
        key = s->bytes();
        return true;
    }
    if (auto* n = object->asName()) {
        key = n->name();
        return true;
    }
    return false;
}

// Remembers indirect nodes already entered; direct nodes cannot form a loop.
class VisitedNodes {
public:
    bool enter(const PdfDictionary& node) {
        // A node without a positive object number is direct and is always entered. An indirect
        // number is entered only the first time it is seen.
        if (node.number() == kUndefined || node.number() <= 0) return true;
        return m_numbers.insert(node.number()).second;
    }

private:
    std::unordered_set<int32_t> m_numbers;
};

bool walk(const Ref<PdfDictionary>& node, const PdfNameTree::Visitor& visit, VisitedNodes& visited,
          int depth) {
    // A null node, a node that is too deep or a node already visited is skipped but counts as a
    // finished walk, so only the visitor can make the result false.
    if (!node || depth > PdfNameTree::kMaxDepth || !visited.enter(*node)) return true;
    if (auto names = node->getArray("Names")) {
        std::string key;
        // Pairs are read two entries at a time. A trailing lone key is ignored, as is a pair whose
        // key is neither a string nor a name.
        for (size_t i = 0; i + 1 < names->count(); i += 2) {
            if (!keyOf(names->get(i), key)) continue;
            Ref<PdfBase> value = names->get(i + 1);
            if (!value || value->isNull()) continue;
            if (!visit(key, value)) return false;
        }
    }
    if (auto kids = node->getArray("Kids")) {
        for (size_t i = 0; i < kids->count(); ++i) {
            if (!walk(kids->getDictionary(i), visit, visited, depth + 1)) return false;
        }
    }
    return true;
}

// -1: key before the node's range, 0: inside or unknown, 1: after it.
int compareWithLimits(const PdfDictionary& node, std::string_view key) {
    auto limits = node.getArray("Limits");
    std::string low, high;
    // Missing, short, unreadable or inverted limits give 0, so that kid is searched anyway.
    // Example: limits (b, d) give -1 for a, 0 for c and 1 for e.
    if (!limits || limits->count() < 2 || !keyOf(limits->get(0), low) || !keyOf(limits->get(1), high) ||
        low > high)
        return 0;
    if (key < low) return -1;
    if (key > high) return 1;
    return 0;
}

Ref<PdfBase> search(const Ref<PdfDictionary>& node, std::string_view key, VisitedNodes& visited, int depth) {
    if (!node || depth > PdfNameTree::kMaxDepth || !visited.enter(*node)) return {};
    if (auto names = node->getArray("Names")) {
        std::string k;
        for (size_t i = 0; i + 1 < names->count(); i += 2) {
            if (keyOf(names->get(i), k) && k == key) {
                Ref<PdfBase> value = names->get(i + 1);
                if (value && !value->isNull()) return value;
            }
        }
    }
    if (auto kids = node->getArray("Kids")) {
        for (size_t i = 0; i < kids->count(); ++i) {
            Ref<PdfDictionary> kid = kids->getDictionary(i);
            // Only kids whose range may hold the key are entered. A kid that yields nothing does
            // not end the search; later kids are still tried.
            if (!kid || compareWithLimits(*kid, key) != 0) continue;
            if (Ref<PdfBase> found = search(kid, key, visited, depth + 1)) return found;
        }
    }
    return {};
}

} // namespace

bool PdfNameTree::forEach(const Ref<PdfDictionary>& root, const Visitor& visit) {
    VisitedNodes visited;
    return walk(root, visit, visited, 0);
}

Ref<PdfBase> PdfNameTree::find(const Ref<PdfDictionary>& root, std::string_view key) {
    VisitedNodes visited;
    return search(root, key, visited, 0);
}

} // namespace pdf
