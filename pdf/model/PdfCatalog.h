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
    // Rebuilds the page list of a damaged file from the page objects the repository holds, for a
    // file whose page tree is gone or broken (cut short, root missing or no dictionary). Pages
    // come in the order of the page tree nodes that survive and by file position otherwise; they
    // inherit from surviving nodes, and a page without any media box takes the commonest one of
    // the others (US Letter when none has one). A page whose surviving parent does not list it
    // was removed from the document and stays out. catalog may be null. Throws
    // PdfAbortException when no page object is found.
    void salvage(Ref<PdfDictionary> catalog);
    // True when the page list was rebuilt by salvage().
    bool isSalvaged() const { return m_salvaged; }
    // /Kids entries of the page tree that name no readable object (a tree cut short or damaged).
    int missingKids() const { return m_missingKids; }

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

private:
    void readNode(const Ref<PdfDictionary>& node, const PdfPageTreeInheritance& inherited, int depth);
    void readKids(const Ref<PdfDictionary>& node, const PdfPageTreeInheritance& inherited, int depth);
    void addPage(const Ref<PdfDictionary>& page, const PdfPageTreeInheritance& inherited,
                 bool untypedAllowed = false);
    struct SalvageScan;
    void salvageNode(SalvageScan& scan, const Ref<PdfDictionary>& node,
                     const PdfPageTreeInheritance& inherited, int depth,
                     std::vector<std::pair<Ref<PdfDictionary>, PdfPageTreeInheritance>>& out);
    PdfPageTreeInheritance inherit(const PdfDictionary& dict, const PdfPageTreeInheritance& parent);

    PdfDocument* m_document;
    PdfDocumentRepository& m_repository;
    Ref<PdfDictionary> m_dictionary;
    std::vector<std::unique_ptr<PdfPageImpl>> m_pages;
    std::unordered_map<int32_t, int> m_pageByNumber;
    std::unordered_set<int32_t> m_visitedNodes;
    int m_missingKids = 0;
    bool m_salvaged = false;

    std::mutex m_cacheLock;
    std::unordered_map<int32_t, std::shared_ptr<PdfResourcesImpl>> m_resources;
};

} // namespace pdf
