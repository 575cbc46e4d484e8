#include "pdf/model/PdfBookmark.h"

#include "pdf/base/PdfException.h"
#include "pdf/model/PdfNavigationStore.h"

namespace pdf {

namespace {

constexpr const char* kOtherDocumentMessage =
    "The bookmark destination can't be linked to the page in a different document.";

} // namespace

// A null bookmark is ignored without reporting a change.
void PdfBookmarkList::add(std::unique_ptr<PdfBookmark> bookmark) {
    if (!bookmark) return;
    if (bookmark->destinationInfo) {
        const Ref<PdfDestination>& dest = bookmark->destinationInfo->heldDestination();
        const PdfCatalog* own = m_parent ? m_parent->bookmarkCatalog() : nullptr;
        // Only a held destination bound to a different catalog is checked; it throws before the
        // list changes, and only when its page resolves to an index. With no parent, any
        // catalog-bound destination is checked.
        if (dest && dest->catalog() && dest->catalog() != own) {
            dest->resolvePage(false);
            if (dest->hasPage() && dest->pageIndex() >= 0) raisePdfException(kOtherDocumentMessage);
        }
    }
    bookmark->m_parent = m_parent;
    m_items.push_back(std::move(bookmark));
    if (m_parent) m_parent->bookmarksChanged();
}

void PdfBookmarkList::clear() {
    m_items.clear();
    if (m_parent) m_parent->bookmarksChanged();
}

// Reports no change. A failing entry ends this level, dropping it and every later sibling; a
// failure among its children ends only that nested call, so the entry itself is still added.
void PdfBookmarkList::readFrom(PdfOutlineItem& item) {
    for (PdfOutline* entry = item.first(); entry; entry = entry->next()) {
        auto bookmark = std::make_unique<PdfBookmark>();
        try {
            bookmark->title = entry->title();
            bookmark->action = entry->action();
            bookmark->destinationInfo = entry->destinationInfo();
            bookmark->color = entry->color();
            bookmark->bold = entry->isBold();
            bookmark->italic = entry->isItalic();
            bookmark->m_parent = m_parent;
            bookmark->m_children.readFrom(*entry);
        } catch (const PdfException&) {
            return;
        } catch (const PdfAbortException&) {
            return;
        }
        m_items.push_back(std::move(bookmark));
    }
}

void PdfBookmarkList::copyInto(const PdfBookmarkList& list, PdfOutlineItem& item) {
    for (const auto& bookmark : list.m_items) {
        PdfOutline* entry = item.createOutline();
        entry->m_title = bookmark->title;
        entry->m_action = bookmark->action;
        entry->m_destinationInfo = bookmark->destinationInfo;
        entry->m_color = bookmark->color;
        entry->m_bold = bookmark->bold;
        entry->m_italic = bookmark->italic;
        copyInto(bookmark->m_children, *entry);
    }
    // Every rebuilt item is marked open, and recount runs after the children are copied, so the
    // count includes them.
    item.m_closed = false;
    item.recount();
}

std::unique_ptr<PdfOutlines> PdfBookmarkList::createOutlines(const PdfBookmarkList& list,
                                                             PdfNavigationStore* store) {
    // An empty list gives no tree, not an empty root.
    if (list.m_items.empty()) return {};
    auto root = std::make_unique<PdfOutlines>(store);
    copyInto(list, *root);
    return root;
}

} // namespace pdf
