// The bookmark list: an editable mirror of the outline tree, from which a new outline tree can
// be built.
#pragma once

#include "pdf/model/PdfOutline.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pdf {

class PdfCatalog;
class PdfBookmark;

// The owner of a bookmark list: the document, or a bookmark (for its children).
class IPdfBookmarkParent {
public:
    virtual ~IPdfBookmarkParent() = default;
    virtual const PdfCatalog* bookmarkCatalog() const = 0;
    virtual void bookmarksChanged() = 0;
};

class PdfBookmarkList {
public:
    explicit PdfBookmarkList(IPdfBookmarkParent* parent) : m_parent(parent) {}

    // Appends a bookmark and reports the change. A bookmark whose destination is a page of
    // another document throws PdfException.
    void add(std::unique_ptr<PdfBookmark> bookmark);
    void clear();
    int count() const { return int(m_items.size()); }
    PdfBookmark* item(int index) const { return m_items.at(size_t(index)).get(); }
    IPdfBookmarkParent* parent() const { return m_parent; }

    // Fills the list from the children of an outline item. Stops quietly at the first entry
    // that cannot be read; the bookmarks read so far stay. Reports no change.
    void readFrom(PdfOutlineItem& item);
    // A new outline tree whose entries copy the bookmarks (every entry open); null for an
    // empty list.
    static std::unique_ptr<PdfOutlines> createOutlines(const PdfBookmarkList& list,
                                                       PdfNavigationStore* store);

private:
    static void copyInto(const PdfBookmarkList& list, PdfOutlineItem& item);

    IPdfBookmarkParent* m_parent;
    std::vector<std::unique_ptr<PdfBookmark>> m_items;
};

class PdfBookmark : public IPdfBookmarkParent {
public:
    PdfBookmark() : m_children(this) {}

    std::string title;
    Ref<PdfAction> action;
    Ref<PdfDestinationInfo> destinationInfo;
    std::optional<PdfOutlineColor> color;
    bool bold = false;
    bool italic = false;

    PdfBookmarkList& children() { return m_children; }
    const PdfBookmarkList& children() const { return m_children; }
    IPdfBookmarkParent* parent() const { return m_parent; }

    // IPdfBookmarkParent: the parent's catalog; changes go up the chain.
    const PdfCatalog* bookmarkCatalog() const override {
        return m_parent ? m_parent->bookmarkCatalog() : nullptr;
    }
    void bookmarksChanged() override {
        if (m_parent) m_parent->bookmarksChanged();
    }

private:
    friend class PdfBookmarkList;
    IPdfBookmarkParent* m_parent = nullptr;
    PdfBookmarkList m_children;
};

} // namespace pdf
