// The facade of one document: loading (with repair and the password prompt), the page list,
// and the per-document stores that other layers keep (fonts, decoded images).
//
// Threads: the document is read from several threads at once. Every object lookup and lazy
// load goes through the repository, which takes its lock; a page's own lock guards its lazily
// built data (see PdfPage).
#pragma once

#include "pdf/base/PdfObjects.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace pdf {

class PdfDocumentRepository;
class PdfSecurityHandler;
class PdfPage;
class PdfCatalog;

// Changes the document reports to its listeners.
enum class PdfDocumentChange : unsigned {
    Modified = 1u << 0,
    Data = 1u << 1,
    Layout = 1u << 2,
    Attachments = 1u << 3,
    Outlines = 1u << 4,
    InteractiveLayer = 1u << 5,
};
using PdfDocumentChanges = unsigned; // a set of PdfDocumentChange bits

class PdfDocument {
public:
    // Asked for a password when the empty one does not open the file. attempt counts from 1.
    // Returns false when the user cancels. At most three attempts are made.
    using PasswordProvider = std::function<bool(int attempt, std::string& passwordUtf8)>;
    using ChangeListener = std::function<void(PdfDocumentChanges)>;

    PdfDocument();
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // Reads the whole file into memory and opens it. Structural failures repair once; what cannot
    // be read throws PdfException ("文档格式不能被识别为有效的PDF."), password failures throw
    // PdfEncryptionException.
    void loadFromFile(const std::string& path, PasswordProvider passwords = {});
    void loadFromMemory(std::string bytes, PasswordProvider passwords = {});
    void clear();
    bool isLoaded() const;

    int pageCount() const;
    // 0-based; null when out of range. Pages are owned by the document.
    PdfPage* page(int index) const;
    PdfCatalog* catalog() const;
    PdfDocumentRepository& repository() const;
    Ref<PdfDictionary> trailer() const;
    Ref<PdfDictionary> info() const;

    std::string version() const; // "1.7"
    bool wasRepaired() const;
    // True when the page tree was unusable (a file cut short, a root that is missing or no
    // dictionary) and the pages were rebuilt from the page objects left in the file.
    bool pageTreeRebuilt() const;
    bool isEncrypted() const;
    PdfSecurityHandler* securityHandler() const; // null when not encrypted
    uint32_t permissions() const;                // all bits set when not encrypted

    void addChangeListener(ChangeListener listener);
    // A change that carries PdfDocumentChange::Modified marks the document modified.
    void notifyChange(PdfDocumentChanges changes);
    // Changed since it was loaded or last saved to its own file.
    bool isModified() const;
    void setModified(bool modified);
    // The file the document was loaded from; empty for documents from memory.
    const std::string& fileName() const;

    // A per-document store of another layer, created on first use and destroyed with the document
    // (or by clear()). T must be default-constructible; it guards its own contents.
    template <class T> T& store() {
        std::lock_guard<std::mutex> lock(m_storeMutex);
        auto& slot = m_stores[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::mutex m_storeMutex;
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_stores;
};

} // namespace pdf
