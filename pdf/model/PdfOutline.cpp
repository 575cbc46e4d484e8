/*
 * Builds the in-memory bookmark tree from an /Outlines dictionary and answers navigation queries
 * for its entries. PdfOutlines::read takes the navigation store's lock, and a PdfOutlineReader
 * then walks the /First and /Next chains depth first. Each entry is made through createOutline on
 * its parent, which links it at the tail of the parent's sibling list while the root's m_items
 * vector owns it. A parent's closed flag and visible count are set only after all of its children
 * were read, so counts are built bottom up. Entries resolve their destinations through the root's
 * store.
 */
#include "pdf/model/PdfOutline.h"

#include "pdf/base/PdfException.h"
#include "pdf/model/PdfNavigationStore.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace pdf {

// Follows the sibling chain from m_first in reading order; a childless item gives an empty vector.
std::vector<PdfOutline*> PdfOutlineItem::children() const {
    std::vector<PdfOutline*> list;
    for (PdfOutline* child = m_first; child; child = child->m_next)
        list.push_back(child);
    return list;
}

PdfOutline* PdfOutlineItem::createOutline() {
    PdfOutlines& r = root();
    // The root's vector owns the entry, not this item; the pointer stays valid while the root
    // lives, because growing the vector moves the unique_ptrs, not the entries.
    r.m_items.push_back(std::make_unique<PdfOutline>(this, r));
    PdfOutline* child = r.m_items.back().get();
    // Tail append: on an empty list the child becomes both m_first and m_last.
    child->m_prev = m_last;
    if (m_last)
        m_last->m_next = child;
    else
        m_first = child;
    m_last = child;
    return child;
}

// Uses the children's m_count as already computed, so the children must be counted first;
// readChildren ensures this by recursing before it calls recount. Example: an open child with
// count 3 and a closed child with count 5 give 1 + 3 + 1 = 5.
void PdfOutlineItem::recount() {
    m_count = 0;
    for (PdfOutline* child = m_first; child; child = child->m_next) {
        m_count += 1;
        if (!child->m_closed) m_count += child->m_count;
    }
}

Ref<PdfDestination> PdfOutline::destination() {
    if (!m_destinationInfo) return {};
    return m_destinationInfo->destination(m_root.store(), true);
}

Ref<PdfDestination> PdfOutline::actualDestination() {
    // A /Dest destination takes precedence over the action's.
    if (Ref<PdfDestination> dest = destination()) return dest;
    return m_action ? m_action->destination() : nullptr;
}

PdfInteractiveOperation PdfOutline::operation() {
    return {m_action, m_destinationInfo, m_root.store()};
}

// Reads an outline tree depth first. Every outline dictionary is entered once in the whole tree,
// so loops through /Next or /First and shared subtrees end where they meet a dictionary read
// before.
class PdfOutlineReader {
public:
    explicit PdfOutlineReader(PdfNavigationStore& store) : m_store(store) {}

    void readChildren(PdfOutlineItem& item, const PdfDictionary& dictionary, int depth) {
        Ref<PdfDictionary> first = dictionary.getDictionary("First");
        // A /First that points at this same dictionary, or at one already read, is ignored, and
        // the item stays childless.
        if (first && first.get() != &dictionary && !wasRead(*first)) {
            // ISO 32000-1 Table 153: the first child has no predecessor.
            if (first->getDictionary("Prev")) raisePdfException();
            // Past kMaxDepth the children are not read at all, so the item ends up childless and
            // therefore open.
            if (depth < PdfOutlines::kMaxDepth) {
                // enter() registers each entry before its children are read, so a /First or /Next
                // that leads back to it stops there. The entries read up to that point are kept.
                for (Ref<PdfDictionary> entry = first; entry && enter(*entry);
                     entry = entry->getDictionary("Next")) {
                    PdfOutline* child = item.createOutline();
                    readEntry(*child, *entry);
                    readChildren(*child, *entry, depth + 1);
                }
            }
        }
        // With children, a /Count that is missing, 0 or negative means closed.
        int32_t count = dictionary.getInteger("Count");
        // Examples: a missing /Count gives closed; /Count 4 gives open; an item with no children
        // is never closed, whatever its /Count says.
        item.m_closed = item.hasChildren() && (count == kUndefined || count <= 0);
        item.recount();
    }

    // Returns true only the first time a dictionary is seen. Objects with a positive number are
    // keyed by that number, and direct dictionaries by their address.
    bool enter(const PdfDictionary& dictionary) {
        if (dictionary.number() != kUndefined && dictionary.number() > 0)
            return m_numbers.insert(dictionary.number()).second;
        return m_direct.insert(&dictionary).second;
    }

private:
    bool wasRead(const PdfDictionary& dictionary) const {
        if (dictionary.number() != kUndefined && dictionary.number() > 0)
            return m_numbers.count(dictionary.number()) != 0;
        return m_direct.count(&dictionary) != 0;
    }

    void readEntry(PdfOutline& entry, const PdfDictionary& dictionary) {
        entry.m_objectNumber = dictionary.number();
        entry.m_title = dictionary.getTextString("Title");
        entry.m_action = m_store.action(dictionary, "A");
        entry.m_destinationInfo = m_store.destinationInfo(dictionary, "Dest");
        // The colour is taken only when all three elements are finite numbers, each clamped to
        // 0..1; [1.5 0.2 -1] becomes {1, 0.2, 0}. Any non-number leaves the colour unset.
        if (Ref<PdfArray> c = dictionary.getArray("C"); c && c->count() == 3) {
            PdfOutlineColor color;
            bool ok = true;
            for (size_t i = 0; i < 3; ++i) {
                Ref<PdfBase> v = c->get(i);
                const PdfNumericObject* n = v ? v->asNumber() : nullptr;
                if (!n || !std::isfinite(n->doubleValue()))
                    ok = false;
                else
                    color[i] = float(std::clamp(n->doubleValue(), 0.0, 1.0));
            }
            if (ok) entry.m_color = color;
        }
        // Bit 1 is italic and bit 2 is bold, so /F 3 sets both; a missing /F sets neither.
        int32_t flags = dictionary.getInteger("F", 0);
        entry.m_italic = (flags & 1) != 0;
        entry.m_bold = (flags & 2) != 0;
    }

    PdfNavigationStore& m_store;
    std::unordered_set<int32_t> m_numbers;
    std::unordered_set<const PdfDictionary*> m_direct;
};

std::unique_ptr<PdfOutlines> PdfOutlines::read(const Ref<PdfDictionary>& outlines,
                                               PdfNavigationStore& store) {
    // A null /Outlines gives a null result, not an empty root.
    if (!outlines) return {};
    auto root = std::make_unique<PdfOutlines>(&store);
    // The recursive lock is held for the whole read, including the store's action and
    // destinationInfo calls.
    std::lock_guard<std::recursive_mutex> lock(store.lock());
    PdfOutlineReader reader(store);
    // The /Outlines dictionary is entered first, so a chain that leads back to it stops there.
    reader.enter(*outlines);
    reader.readChildren(*root, *outlines, 0);
    return root;
}

} // namespace pdf
