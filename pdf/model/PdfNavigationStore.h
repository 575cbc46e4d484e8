// The navigation objects of one document: destinations and actions made once per object number
// and shared by every owner that refers to that number, named destinations, the outline tree and
// the bookmark list. One per document (PdfDocument::store), reached through of().
//
// Threads: the store is used from the GUI thread; its lock only keeps a stray second thread
// from corrupting the caches.
#pragma once

#include "pdf/model/PdfAction.h"
#include "pdf/model/PdfBookmark.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace pdf {

class PdfDocument;
class PdfOutlines;

class PdfNavigationStore : public IPdfBookmarkParent {
public:
    PdfNavigationStore();
    ~PdfNavigationStore() override;
    PdfNavigationStore(const PdfNavigationStore&) = delete;
    PdfNavigationStore& operator=(const PdfNavigationStore&) = delete;

    // The store of a loaded document.
    static PdfNavigationStore& of(PdfDocument& document);

    PdfDocument* document() const { return m_document; }
    PdfCatalog* catalog() const;
    std::recursive_mutex& lock() const { return m_lock; }
    // The object behind a number; null when there is none.
    Ref<PdfBase> object(int32_t number) const;

    // ---- destinations --------------------------------------------------------------------
    // An array is read as a destination; a dictionary gives the destination of its /D; a
    // reference gives the referenced array's, or the referenced dictionary's /D.
    Ref<PdfDestination> createDestination(const Ref<PdfBase>& raw);
    // The destination behind an object number, made once and cached. An action dictionary
    // gives its go-to destination.
    Ref<PdfDestination> destinationByNumber(int32_t number);
    // The destination reference behind a key: an array at once, a reference through
    // destinationByNumber (else the referenced string is a name), a name or a string as a name.
    Ref<PdfDestinationInfo> destinationInfo(const PdfDictionary& dictionary, std::string_view key);
    // A named destination: the /Names /Dests tree, then the catalog's /Dests dictionary.
    Ref<PdfDestination> namedDestination(const std::string& name);
    // The same with its page resolved, under the store's lock.
    Ref<PdfDestination> resolvedNamedDestination(const std::string& name);

    // ---- actions -----------------------------------------------------------------------------
    Ref<PdfAction> createAction(const Ref<PdfDictionary>& dictionary);
    // The action behind an object number, made once and cached.
    Ref<PdfAction> actionByNumber(int32_t number);
    // The action behind a key: a dictionary, or a reference through actionByNumber.
    Ref<PdfAction> action(const PdfDictionary& dictionary, std::string_view key);

    // The catalog's /OpenAction: an array is a destination (its page resolved at once), anything
    // else an action. Read once; one that cannot be read is absent. It is kept for the document's
    // sake only: the program never runs it when a document opens.
    const PdfInteractiveOperation& openOperation();

    // ---- outline and bookmarks -------------------------------------------------------------
    // The outline tree, read on first use from the catalog's /Outlines (null when there is
    // none). A read error throws PdfException and leaves the tree unread; the next call tries
    // again. After the bookmark list changed, the tree is rebuilt from the bookmarks.
    PdfOutlines* outlines();
    // Runs visit(outlines()) under the store's lock, so that a reader walking the tree never
    // meets it while another thread reads or rebuilds it. Exceptions of visit pass through.
    template <class Visit> void visitOutlines(Visit&& visit) {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        visit(outlines());
    }
    // The bookmark list, built on first use from the outline tree.
    PdfBookmarkList& bookmarks();

    // IPdfBookmarkParent
    const PdfCatalog* bookmarkCatalog() const override { return catalog(); }
    void bookmarksChanged() override { m_bookmarksChanged = true; }

private:
    void bind(PdfDocument& document);

    PdfDocument* m_document = nullptr;
    mutable std::recursive_mutex m_lock;
    std::unordered_map<int32_t, Ref<PdfDestination>> m_destinations;
    std::unordered_map<int32_t, Ref<PdfAction>> m_actions;
    std::vector<Ref<PdfDestination>> m_madeDestinations; // every one made, to detach them at the end
    std::vector<Ref<PdfAction>> m_madeActions;
    PdfInteractiveOperation m_openOperation;
    bool m_openOperationRead = false;
    std::unique_ptr<PdfOutlines> m_outlines;
    bool m_outlinesRead = false;
    std::unique_ptr<PdfBookmarkList> m_bookmarks;
    bool m_bookmarksChanged = false;
};

} // namespace pdf
