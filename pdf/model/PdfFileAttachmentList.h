// The document's attachments: the files of the catalog's embedded-files name tree in key order,
// then those of every page's file-attachment annotations; a specification reached twice is
// listed once. Built on first use and kept until the document is closed. Adding, removing and
// extracting change the document in memory (name tree, page annotations) and report
// {Modified, Attachments}.
//
// Threads: built and changed on one thread (the GUI thread, or the command line's).
#pragma once

#include "pdf/model/PdfFileAttachment.h"

#include <memory>
#include <vector>

namespace pdf {

class PdfDocument;

class PdfFileAttachmentList {
public:
    using Attachments = std::vector<std::shared_ptr<PdfFileAttachment>>;

    explicit PdfFileAttachmentList(PdfDocument& document);
    PdfFileAttachmentList(const PdfFileAttachmentList&) = delete;
    PdfFileAttachmentList& operator=(const PdfFileAttachmentList&) = delete;

    // The document's list, built on first request.
    static PdfFileAttachmentList& of(PdfDocument& document);

    size_t count() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    PdfFileAttachment& operator[](size_t index) const { return *m_items[index]; }
    const std::shared_ptr<PdfFileAttachment>& at(size_t index) const { return m_items.at(index); }
    Attachments::const_iterator begin() const { return m_items.begin(); }
    Attachments::const_iterator end() const { return m_items.end(); }
    int indexOf(const PdfFileAttachment* attachment) const;

    // A new empty attachment, appended and registered in the embedded-files tree.
    std::shared_ptr<PdfFileAttachment> add();
    // Appends an attachment (e.g. one loaded from a file) and registers it in the tree under its
    // file name, or under a new unique key when the name is empty or taken.
    void add(const std::shared_ptr<PdfFileAttachment>& attachment);
    // Takes the attachment out of the list and out of the document: out of the name tree when it
    // is registered there, else its annotation off its page.
    void remove(const PdfFileAttachment* attachment);
    // Like remove, but hands the attachment back; it owns its specification again.
    std::shared_ptr<PdfFileAttachment> extract(const PdfFileAttachment* attachment);

    // While locked (count above 0), changes are not passed on to the document.
    void lock() { ++m_lockCount; }
    void unlock() { --m_lockCount; }

private:
    class SeenSpecifications;

    void build();
    void readTree(SeenSpecifications& seen);
    void readAnnotations(SeenSpecifications& seen);
    Ref<PdfDictionary> embeddedFilesTree(bool create);
    void registerInTree(PdfFileAttachment& attachment);
    std::shared_ptr<PdfFileAttachment> takeOut(const PdfFileAttachment* attachment);
    void removeAnnotation(const PdfAttachmentAnnotation& annotation);
    void notify();

    PdfDocument& m_document;
    Attachments m_items;
    int m_lockCount = 0;
};

} // namespace pdf
