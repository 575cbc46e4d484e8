// The document catalog (ISO 32000-1 §7.7.2) and the flat page list read from the page tree,
// with the shared resources and form XObjects of the document.
#pragma once

#include "pdf/base/PdfObjects.h"

#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pdf {

class PdfDocument;
class PdfDocumentRepository;
class PdfPage;
class PdfPageImpl;
class PdfResources;
class PdfResourcesImpl;
class PdfXForm;
struct PdfPageTreeInheritance;

class PdfCatalog {
public:
    // Page trees deeper than this are refused as unreadable.
    static constexpr int kMaxTreeDepth = 256;

    PdfCatalog(PdfDocument* document, PdfDocumentRepository& repository);
    ~PdfCatalog();
    PdfCatalog(const PdfCatalog&) = delete;
    PdfCatalog& operator=(const PdfCatalog&) = delete;

    // Reads the page tree. A catalog without /Pages, a page whose /Type is not /Page, a loop in
    // the tree or a page reached twice throw PdfAbortException.
    void read(Ref<PdfDictionary> catalog);

    Ref<PdfDictionary> dictionary() const { return m_dictionary; }
    int pageCount() const { return int(m_pages.size()); }
    bool isEmpty() const { return m_pages.empty(); }
    PdfPage* page(int index) const;
    // The index of the page with that object number; -1 when no page has it.
    int pageIndexOfNumber(int32_t number) const;
    PdfDocument* document() const { return m_document; }
    PdfDocumentRepository& repository() const { return m_repository; }

    // The shared resources of the /Resources entry of a dictionary (page, node, form): one object
    // per resource dictionary, keyed by its object number, or by the holder's number when the
    // dictionary is direct. Null when the holder has no /Resources dictionary.
    std::shared_ptr<PdfResourcesImpl> sharedResources(const PdfDictionary& holder);
    // The form XObject of a stream, made once per object number; null when it is no form.
    std::shared_ptr<PdfXForm> form(const Ref<PdfStream>& stream);
    std::shared_ptr<PdfXForm> form(int32_t objectNumber);

private:
    void readNode(const Ref<PdfDictionary>& node, const PdfPageTreeInheritance& inherited, int depth);
    void readKids(const Ref<PdfDictionary>& node, const PdfPageTreeInheritance& inherited, int depth);
    void addPage(const Ref<PdfDictionary>& page, const PdfPageTreeInheritance& inherited);
    PdfPageTreeInheritance inherit(const PdfDictionary& dict, const PdfPageTreeInheritance& parent);

    PdfDocument* m_document;
    PdfDocumentRepository& m_repository;
    Ref<PdfDictionary> m_dictionary;
    std::vector<std::unique_ptr<PdfPageImpl>> m_pages;
    std::unordered_map<int32_t, int> m_pageByNumber;
    std::unordered_set<int32_t> m_visitedNodes;

    std::mutex m_cacheLock;
    std::unordered_map<int32_t, std::shared_ptr<PdfResourcesImpl>> m_resources;
    std::unordered_map<int32_t, std::shared_ptr<PdfXForm>> m_forms;
};

} // namespace pdf
