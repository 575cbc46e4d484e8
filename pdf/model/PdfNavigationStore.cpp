/*
 * Caches the navigation objects of one document. PdfNavigationStore::of fetches the document's
 * store and binds it on first use. Every lookup goes through object(), which reads the repository
 * only once the document is loaded. Destinations and actions found by object number are kept in
 * m_destinations and m_actions, so all owners of a number share one instance. Each destination or
 * action made is also listed so the destructor can detach it. The open operation, outline tree and
 * bookmark list are read lazily, and bookmarksChanged makes the next outlines() call rebuild the
 * tree from the bookmark list.
 */
#include "pdf/model/PdfNavigationStore.h"

#include "pdf/base/PdfDocumentRepository.h"
#include "pdf/base/PdfException.h"
#include "pdf/model/PdfCatalog.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfNameTree.h"
#include "pdf/model/PdfOutline.h"

namespace pdf {

PdfNavigationStore::PdfNavigationStore() = default;

PdfNavigationStore::~PdfNavigationStore() {
    // Operations handed out may outlive the document: cut what points back into it, and the
    // /Next cycles that would otherwise keep their actions alive for ever.
    m_bookmarks.reset();
    m_outlines.reset();
    // Each action and destination this store made is detached here, whether or not it was cached
    // by number.
    for (const Ref<PdfAction>& action : m_madeActions)
        action->detach();
    for (const Ref<PdfDestination>& destination : m_madeDestinations)
        destination->detach();
}

PdfNavigationStore& PdfNavigationStore::of(PdfDocument& document) {
    PdfNavigationStore& store = document.store<PdfNavigationStore>();
    std::lock_guard<std::recursive_mutex> lock(store.m_lock);
    // Binding happens under the lock and only once, so a store that is already bound keeps its
    // document.
    if (!store.m_document) store.bind(document);
    return store;
}

void PdfNavigationStore::bind(PdfDocument& document) {
    m_document = &document;
}

PdfCatalog* PdfNavigationStore::catalog() const {
    return m_document ? m_document->catalog() : nullptr;
}

Ref<PdfBase> PdfNavigationStore::object(int32_t number) const {
    // A number that is not positive, or a document that is not loaded yet, gives null without
    // reaching the repository.
    if (!m_document || !m_document->isLoaded() || number <= 0) return {};
    return m_document->repository().getObject(number);
}

// ---- destinations ------------------------------------------------------------------------------

Ref<PdfDestination> PdfNavigationStore::createDestination(const Ref<PdfBase>& raw) {
    if (!raw) return {};
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    Ref<PdfBase> value = raw;
    // A reference needs a catalog. The referenced array is used directly, and a referenced
    // dictionary gives its /D.
    if (value->asReference()) {
        if (!catalog()) return {};
        value = object(value->number());
        if (!value) return {};
        if (!value->asArray()) {
            PdfDictionary* dict = value->asDictionary();
            value = dict ? dict->get("D") : nullptr;
        }
    } else if (PdfDictionary* dict = value->asDictionary()) {
        value = dict->get("D");
    }
    PdfArray* array = value ? value->asArray() : nullptr;
    if (!array) return {};
    // Only destinations that were actually made are recorded for detaching. An unreadable array
    // gives null, and nothing is stored.
    Ref<PdfDestination> destination = PdfDestination::fromArray(*array, catalog());
    if (destination) m_madeDestinations.push_back(destination);
    return destination;
}

Ref<PdfDestination> PdfNavigationStore::destinationByNumber(int32_t number) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // A cached null also counts as found, so a number that gave no destination is not read again.
    if (auto it = m_destinations.find(number); it != m_destinations.end()) return it->second;
    Ref<PdfBase> value = object(number);
    if (!value) return {};
    Ref<PdfDestination> destination;
    PdfDictionary* dict = value->asDictionary();
    // A dictionary with /S and either no /Type or an action type is taken as an action. Its
    // destination then comes from the shared action for the same number. Any other object goes to
    // createDestination.
    if (dict && dict->contains("S") &&
        (!dict->contains("Type") || dict->getName("Type") == "Action" || dict->getName("Type") == "A")) {
        if (Ref<PdfAction> action = actionByNumber(number)) destination = action->destination();
    } else {
        destination = createDestination(value);
    }
    m_destinations[number] = destination;
    return destination;
}

Ref<PdfDestinationInfo> PdfNavigationStore::destinationInfo(const PdfDictionary& dictionary,
                                                            std::string_view key) {
    Ref<PdfBase> raw = dictionary.getRaw(key);
    if (!raw) return {};
    if (raw->asArray()) {
        Ref<PdfDestination> destination = createDestination(raw);
        return destination ? makeRef<PdfDestinationInfo>(destination) : nullptr;
    }
    if (raw->asReference()) {
        if (Ref<PdfDestination> destination = destinationByNumber(raw->number()))
            return makeRef<PdfDestinationInfo>(destination);
        // When the number gives no destination, a referenced string or name is taken as a
        // destination name instead.
        Ref<PdfBase> value = object(raw->number());
        if (value && value->asString()) return makeRef<PdfDestinationInfo>(value->asString()->bytes());
        if (value && value->asName()) return makeRef<PdfDestinationInfo>(value->asName()->name());
        return {};
    }
    if (raw->asName()) return makeRef<PdfDestinationInfo>(raw->asName()->name());
    if (raw->asString()) return makeRef<PdfDestinationInfo>(raw->asString()->bytes());
    return {};
}

Ref<PdfDestination> PdfNavigationStore::namedDestination(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    PdfCatalog* cat = catalog();
    // An empty name, or a document without a catalog dictionary, gives no destination.
    if (!cat || !cat->dictionary() || name.empty()) return {};
    Ref<PdfBase> value;
    // ISO 32000-1 §12.3.2.3: the /Dests name tree of /Names (PDF 1.2), then the catalog's
    // /Dests dictionary of PDF 1.1, whose keys are names.
    if (Ref<PdfDictionary> names = cat->dictionary()->getDictionary("Names"))
        value = PdfNameTree::find(names->getDictionary("Dests"), name);
    if (!value) {
        if (Ref<PdfDictionary> dests = cat->dictionary()->getDictionary("Dests")) value = dests->get(name);
    }
    if (!value || value->isNull()) return {};
    // An indirect value goes through destinationByNumber and is therefore cached and shared. A
    // direct value is made fresh on each call.
    if (value->number() != kUndefined && value->number() > 0) return destinationByNumber(value->number());
    return createDestination(value);
}

Ref<PdfDestination> PdfNavigationStore::resolvedNamedDestination(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    Ref<PdfDestination> destination = namedDestination(name);
    // The page is resolved while this call still holds the store's lock.
    if (destination) destination->resolvePage(true);
    return destination;
}

// ---- actions -------------------------------------------------------------------------------------

Ref<PdfAction> PdfNavigationStore::createAction(const Ref<PdfDictionary>& dictionary) {
    if (!dictionary) return {};
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    Ref<PdfAction> action = PdfAction::fromDictionary(dictionary, this);
    // Every action made is kept for detaching in the destructor, even one that is never cached by
    // number.
    if (action) m_madeActions.push_back(action);
    return action;
}

Ref<PdfAction> PdfNavigationStore::actionByNumber(int32_t number) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // A dictionary whose action could not be made is cached as null. An object that is not a
    // dictionary is not cached and is read again on the next call.
    if (auto it = m_actions.find(number); it != m_actions.end()) return it->second;
    Ref<PdfBase> value = object(number);
    PdfDictionary* dict = value ? value->asDictionary() : nullptr;
    if (!dict) return {};
    Ref<PdfAction> action = createAction(Ref<PdfDictionary>(dict));
    m_actions[number] = action;
    return action;
}

Ref<PdfAction> PdfNavigationStore::action(const PdfDictionary& dictionary, std::string_view key) {
    Ref<PdfBase> raw = dictionary.getRaw(key);
    if (!raw) return {};
    // A referenced action is shared with every other owner of that number (a /Next chain that
    // comes back to it then finds the same action and runs it once).
    if (raw->asReference()) return actionByNumber(raw->number());
    if (PdfDictionary* dict = raw->asDictionary()) return createAction(Ref<PdfDictionary>(dict));
    return {};
}

const PdfInteractiveOperation& PdfNavigationStore::openOperation() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The flag is set before reading, so a read that throws still counts as done and is not tried
    // again.
    if (m_openOperationRead) return m_openOperation;
    m_openOperationRead = true;
    m_openOperation.store = this;
    PdfCatalog* cat = catalog();
    if (!cat || !cat->dictionary()) return m_openOperation;
    const PdfDictionary& dictionary = *cat->dictionary();
    try {
        Ref<PdfBase> value = dictionary.get("OpenAction");
        // Only an array value is read as a destination; every other value, a dictionary included,
        // goes through action().
        if (value && value->asArray()) {
            if (Ref<PdfDestinationInfo> info = destinationInfo(dictionary, "OpenAction")) {
                info->destination(this, true);
                m_openOperation.destination = info;
            }
        } else {
            m_openOperation.action = action(dictionary, "OpenAction");
        }
    } catch (const PdfException&) {
        // Either failure resets the operation to an empty one that keeps only the store pointer,
        // so callers never see the exception.
        m_openOperation = {nullptr, nullptr, this};
    } catch (const PdfAbortException&) {
        m_openOperation = {nullptr, nullptr, this};
    }
    return m_openOperation;
}

// ---- outline and bookmarks ---------------------------------------------------------------------

PdfOutlines* PdfNavigationStore::outlines() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // A changed bookmark list takes priority over the cached tree. The tree is rebuilt from the
    // bookmarks and marked read, even if it was never read from the file.
    if (m_bookmarksChanged && m_bookmarks) {
        m_outlines = PdfBookmarkList::createOutlines(*m_bookmarks, this);
        m_outlinesRead = true;
        m_bookmarksChanged = false;
    }
    if (m_outlinesRead) return m_outlines.get();
    PdfCatalog* cat = catalog();
    Ref<PdfDictionary> root =
        cat && cat->dictionary() ? cat->dictionary()->getDictionary("Outlines") : nullptr;
    if (root) {
        try {
            m_outlines = PdfOutlines::read(root, *this);
        } catch (const PdfAbortException&) {
            // If raisePdfException throws, m_outlinesRead below is not set, so the next call reads
            // the tree again.
            raisePdfException();
        }
    }
    // This is also set when the catalog has no /Outlines, so a missing tree is not looked up
    // again.
    m_outlinesRead = true;
    return m_outlines.get();
}

PdfBookmarkList& PdfNavigationStore::bookmarks() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_bookmarks) {
        // The list exists before it is filled. A read that fails is swallowed and leaves an empty
        // or partly filled list, which later calls return without reading again.
        m_bookmarks = std::make_unique<PdfBookmarkList>(this);
        try {
            if (PdfOutlines* root = outlines()) m_bookmarks->readFrom(*root);
        } catch (const PdfException&) {
        } catch (const PdfAbortException&) {
        }
    }
    return *m_bookmarks;
}

} // namespace pdf
