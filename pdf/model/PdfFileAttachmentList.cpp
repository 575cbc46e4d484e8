/*
 * Collects the files a document carries into one list per document. At construction the
 * embedded-files name tree is read first, then the file attachment annotations of every page, and
 * a specification met twice is listed once. Adding registers a new attachment in the name tree
 * under a free key. Removing or extracting takes the item's tree entry or annotation out of the
 * document and hands the specification back to the attachment. While the list is locked, additions
 * and removals change only the list itself; changes that reach the document are reported through
 * notify().
 */
#include "pdf/model/PdfFileAttachmentList.h"

#include "pdf/base/PdfDocumentRepository.h"
#include "pdf/base/PdfException.h"
#include "pdf/base/PdfUtils.h"
#include "pdf/model/PdfCatalog.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfNameTree.h"
#include "pdf/model/PdfNameTreeEditor.h"
#include "pdf/model/PdfPage.h"

#include <map>
#include <mutex>
#include <set>
#include <unordered_set>

namespace pdf {

namespace {

// The document's list, kept in the document's stores.
struct AttachmentListHolder {
    // Guards only the creation of the list in of(); the list's own methods do not take this lock.
    std::mutex lock;
    std::unique_ptr<PdfFileAttachmentList> list;
};

// With an indirect target and a reference entry, object numbers decide. Otherwise the resolved
// entry must be the target object itself, as for direct annotations.
bool sameObject(const Ref<PdfBase>& raw, const Ref<PdfBase>& resolved, const PdfDictionary& target) {
    if (target.number() != kUndefined && target.number() > 0 && raw && raw->asReference())
        return raw->number() == target.number();
    return resolved.get() == &target;
}

} // namespace

// Specifications already listed: indirect ones by object number, direct ones by identity.
class PdfFileAttachmentList::SeenSpecifications {
public:
    bool insert(const PdfDictionary& d) {
        // An undefined or non-positive object number marks a direct dictionary, which is
        // recognized by its address instead. Returns false for a specification already seen.
        if (d.number() != kUndefined && d.number() > 0) return m_numbers.insert(d.number()).second;
        return m_direct.insert(&d).second;
    }

private:
    std::set<int32_t> m_numbers;
    std::set<const PdfDictionary*> m_direct;
};

PdfFileAttachmentList::PdfFileAttachmentList(PdfDocument& document) : m_document(document) {
    build();
}

PdfFileAttachmentList& PdfFileAttachmentList::of(PdfDocument& document) {
    auto& holder = document.store<AttachmentListHolder>();
    std::lock_guard<std::mutex> guard(holder.lock);
    // Created lazily under the holder's lock. Construction builds the list, so the first call
    // reads the whole document and later calls return the same list.
    if (!holder.list) holder.list = std::make_unique<PdfFileAttachmentList>(document);
    return *holder.list;
}

int PdfFileAttachmentList::indexOf(const PdfFileAttachment* attachment) const {
    // Matches by pointer identity; returns -1 when the attachment is not in the list.
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == attachment) return int(i);
    return -1;
}

void PdfFileAttachmentList::build() {
    // The reads run between lock() and unlock(), and the catch makes sure unlock also happens when
    // a read throws.
    lock();
    try {
        SeenSpecifications seen;
        // The tree is read first, so a specification reached both from the tree and from an
        // annotation is listed once, as a tree entry.
        readTree(seen);
        readAnnotations(seen);
    } catch (...) {
        unlock();
        throw;
    }
    unlock();
}

Ref<PdfDictionary> PdfFileAttachmentList::embeddedFilesTree(bool create) {
    PdfCatalog* catalog = m_document.catalog();
    Ref<PdfDictionary> root = catalog ? catalog->dictionary() : nullptr;
    // Without a catalog dictionary there is no tree, even when create is set.
    if (!root) return nullptr;
    IPdfResolver* resolver = &m_document.repository();
    auto names = root->getDictionary("Names");
    if (!names) {
        if (!create) return nullptr;
        // Created as a direct dictionary inside the catalog, using the document's repository as
        // resolver.
        names = makeRef<PdfDictionary>(resolver);
        root->set("Names", names);
    }
    auto tree = names->getDictionary("EmbeddedFiles");
    // With create false, a missing /Names or /EmbeddedFiles gives null, so reading never changes
    // the document.
    if (!tree && create) {
        tree = makeRef<PdfDictionary>(resolver);
        names->set("EmbeddedFiles", tree);
    }
    return tree;
}

// The embedded-files tree in key order; an empty key or one seen before is skipped (the first of
// two equal keys wins).
void PdfFileAttachmentList::readTree(SeenSpecifications& seen) {
    Ref<PdfDictionary> root;
    try {
        root = embeddedFilesTree(false);
    } catch (const PdfAbortException&) {
        return;
    }
    if (!root) return;
    std::unordered_set<std::string> keys;
    auto visit = [&](const std::string& key, const Ref<PdfBase>& value) {
        // Returning true keeps the walk going past skipped entries.
        if (key.empty() || !keys.insert(key).second) return true;
        PdfDictionary* d = value ? value->asDictionary() : nullptr;
        // A value that is not a dictionary, or a specification already seen, is skipped.
        if (!d || !seen.insert(*d)) return true;
        auto specification = std::make_shared<PdfFileSpecification>(&m_document);
        specification->read(Ref<PdfDictionary>(d));
        auto attachment = std::make_shared<PdfFileAttachment>(specification);
        // Entries read from the tree belong to the document, not to the attachment.
        attachment->setOwnsSpecification(false);
        attachment->setTreeKey(key);
        m_items.push_back(std::move(attachment));
        return true;
    };
    try {
        PdfNameTree::forEach(root, visit);
    } catch (const PdfAbortException&) {
        // A damaged tree keeps what was read before the damage.
    }
}

void PdfFileAttachmentList::readAnnotations(SeenSpecifications& seen) {
    for (int i = 0; i < m_document.pageCount(); ++i) {
        PdfPage* page = m_document.page(i);
        if (!page) continue;
        Ref<PdfArray> annotations;
        // A page whose annotations cannot be read is skipped.
        try {
            annotations = page->annotations();
        } catch (const PdfAbortException&) {
            continue;
        }
        if (!annotations) continue;
        for (size_t j = 0; j < annotations->count(); ++j) {
            // Each annotation is read in its own try, so a damaged one is skipped without losing
            // the rest of the page.
            try {
                auto annotation = PdfAttachmentAnnotation::read(annotations->getDictionary(j), i);
                // Annotations whose /FS is a string or missing have no specification to read and
                // are not listed.
                if (!annotation || !annotation->fileSpecification) continue;
                if (!seen.insert(*annotation->fileSpecification)) continue;
                auto specification = std::make_shared<PdfFileSpecification>(&m_document);
                specification->read(annotation->fileSpecification);
                auto attachment = std::make_shared<PdfFileAttachment>(specification);
                attachment->setOwnsSpecification(false);
                attachment->setAnnotation(std::move(annotation));
                m_items.push_back(std::move(attachment));
            } catch (const PdfAbortException&) {
            }
        }
    }
}

std::shared_ptr<PdfFileAttachment> PdfFileAttachmentList::add() {
    auto attachment = std::make_shared<PdfFileAttachment>();
    add(attachment);
    return attachment;
}

void PdfFileAttachmentList::add(const std::shared_ptr<PdfFileAttachment>& attachment) {
    // Null and already listed attachments are ignored, so adding twice has no effect.
    if (!attachment || indexOf(attachment.get()) >= 0) return;
    attachment->specification().setDocument(&m_document);
    m_items.push_back(attachment);
    // While locked, the attachment stays in the list only: it gets no tree entry and no change is
    // reported.
    if (m_lockCount > 0) return;
    registerInTree(*attachment);
    notify();
}

void PdfFileAttachmentList::registerInTree(PdfFileAttachment& attachment) {
    Ref<PdfDictionary> root = embeddedFilesTree(true);
    if (!root) return; // a document without a catalog has no tree to hold it
    std::string key = PdfUtils::encodeTextString(attachment.fileName());
    // The encoded file name is the key unless it is empty or already used; in that case the editor
    // makes a unique key.
    if (key.empty() || PdfNameTree::find(root, key)) key = PdfNameTreeEditor::uniqueKey(root);
    // The specification's dictionary is made in the repository, and the tree entry refers to it by
    // object number and generation.
    Ref<PdfDictionary> dictionary = attachment.specification().makeDictionary(m_document.repository());
    if (!PdfNameTreeEditor::insert(root, key,
                                   makeRef<PdfReference>(dictionary->number(), dictionary->generation())))
        return;
    attachment.setTreeKey(key);
    attachment.setOwnsSpecification(false);
}

void PdfFileAttachmentList::remove(const PdfFileAttachment* attachment) {
    takeOut(attachment);
}

std::shared_ptr<PdfFileAttachment> PdfFileAttachmentList::extract(const PdfFileAttachment* attachment) {
    return takeOut(attachment);
}

// Removing and extracting differ only in who keeps the attachment afterwards: in memory the name
// tree entry and the annotation leave the document either way.
std::shared_ptr<PdfFileAttachment> PdfFileAttachmentList::takeOut(const PdfFileAttachment* attachment) {
    int index = indexOf(attachment);
    if (index < 0) return nullptr;
    std::shared_ptr<PdfFileAttachment> item = m_items[size_t(index)];
    m_items.erase(m_items.begin() + index);
    // While locked, only the list entry goes; the document, the ownership and the specification
    // are left as they were.
    if (m_lockCount > 0) return item;
    // An item with a tree key loses only its tree entry; the annotation branch is taken only
    // without a key. Tree failures are ignored and the key is dropped anyway.
    if (item->treeKey()) {
        try {
            PdfNameTreeEditor::remove(embeddedFilesTree(false), *item->treeKey());
        } catch (const PdfAbortException&) {
        }
        item->setTreeKey(std::nullopt);
    } else if (item->annotation()) {
        removeAnnotation(*item->annotation());
        item->setAnnotation(std::nullopt);
    }
    // Afterwards the attachment owns its specification again, detached from the document.
    item->setOwnsSpecification(true);
    item->specification().detach();
    notify();
    return item;
}

void PdfFileAttachmentList::removeAnnotation(const PdfAttachmentAnnotation& annotation) {
    PdfPage* page = m_document.page(annotation.pageIndex);
    // Without a page or an annotation dictionary there is nothing to remove.
    if (!page || !annotation.dictionary) return;
    try {
        Ref<PdfArray> annots = page->annotations();
        // The index advances only when nothing was removed, so every entry that is this annotation
        // goes, adjacent duplicates included.
        for (size_t i = 0; annots && i < annots->count();) {
            if (sameObject(annots->raw(i), annots->get(i), *annotation.dictionary))
                annots->remove(i);
            else
                ++i;
        }
    } catch (const PdfAbortException&) {
    }
}

void PdfFileAttachmentList::notify() {
    // Reports a general modification and an attachment change in one call.
    m_document.notifyChange(unsigned(PdfDocumentChange::Modified) | unsigned(PdfDocumentChange::Attachments));
}

} // namespace pdf
