// The document outline (ISO 32000-1 §12.3.3): the bookmarks as stored in the file.
//
// Outlines from files may be damaged: a /Next chain that comes back to an earlier entry, a
// /First that leads back to an ancestor, a subtree shared by two parents. Every outline
// dictionary is read once in the whole tree (by object number) and nesting is bounded; where a
// chain meets a dictionary already read, it ends there and keeps the entries read before.
#pragma once

#include "pdf/model/PdfAction.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pdf {

class PdfOutline;
class PdfOutlines;
class PdfNavigationStore;
class PdfBookmarkList;

// An RGB colour of an outline entry, components 0..1.
using PdfOutlineColor = std::array<float, 3>;

// What the root and the entries share: the children and their visible count.
class PdfOutlineItem {
public:
    virtual ~PdfOutlineItem() = default;

    PdfOutline* first() const { return m_first; }
    PdfOutline* last() const { return m_last; }
    bool hasChildren() const { return m_first != nullptr; }
    // Closed: the children are hidden when the outline is shown.
    bool isClosed() const { return m_closed; }
    // The number of visible descendants: each child counts 1, plus its own count when it is open.
    int32_t count() const { return m_count; }
    std::vector<PdfOutline*> children() const;

    // Creates a child at the end of the list, registered with the root.
    PdfOutline* createOutline();

protected:
    friend class PdfOutlineReader;
    friend class PdfBookmarkList;
    virtual PdfOutlines& root() = 0;
    void recount();

    PdfOutline* m_first = nullptr;
    PdfOutline* m_last = nullptr;
    bool m_closed = false;
    int32_t m_count = 0;
};

// One entry.
class PdfOutline : public PdfOutlineItem {
public:
    PdfOutline(PdfOutlineItem* parent, PdfOutlines& root) : m_parent(parent), m_root(root) {}

    const std::string& title() const { return m_title; }
    const Ref<PdfAction>& action() const { return m_action; }
    const Ref<PdfDestinationInfo>& destinationInfo() const { return m_destinationInfo; }
    const std::optional<PdfOutlineColor>& color() const { return m_color; }
    bool isBold() const { return m_bold; }
    bool isItalic() const { return m_italic; }
    int32_t objectNumber() const { return m_objectNumber; }
    PdfOutlineItem* parent() const { return m_parent; }
    PdfOutline* next() const { return m_next; }
    PdfOutline* prev() const { return m_prev; }

    // The /Dest destination resolved as an internal jump; none when there is none.
    Ref<PdfDestination> destination();
    // That destination, or without one the destination of a go-to action.
    Ref<PdfDestination> actualDestination();
    // The action and the destination reference, for the viewer to execute.
    PdfInteractiveOperation operation();

private:
    friend class PdfOutlineReader;
    friend class PdfOutlineItem;
    friend class PdfBookmarkList;
    PdfOutlines& root() override { return m_root; }

    PdfOutlineItem* m_parent;
    PdfOutlines& m_root;
    PdfOutline* m_next = nullptr;
    PdfOutline* m_prev = nullptr;
    int32_t m_objectNumber = kUndefined;
    std::string m_title;
    Ref<PdfAction> m_action;
    Ref<PdfDestinationInfo> m_destinationInfo;
    std::optional<PdfOutlineColor> m_color;
    bool m_bold = false;
    bool m_italic = false;
};

// The root: owns every entry created under it.
class PdfOutlines : public PdfOutlineItem {
public:
    static constexpr int kMaxDepth = 100;

    explicit PdfOutlines(PdfNavigationStore* store) : m_store(store) {}

    // Reads the tree under an /Outlines dictionary. A first child that has a /Prev throws
    // PdfException.
    static std::unique_ptr<PdfOutlines> read(const Ref<PdfDictionary>& outlines, PdfNavigationStore& store);

    PdfNavigationStore* store() const { return m_store; }
    size_t itemCount() const { return m_items.size(); }

private:
    friend class PdfOutlineItem;
    PdfOutlines& root() override { return *this; }

    PdfNavigationStore* m_store;
    std::vector<std::unique_ptr<PdfOutline>> m_items;
};

} // namespace pdf
