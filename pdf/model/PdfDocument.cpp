/*
 * Loads a PDF from a file or from memory into a repository, security handler and catalog, and
 * tells listeners about layout changes. loadFromMemory() reads the header and cross-references,
 * authenticates, then reads the page tree; on a structural failure it repairs the object table by
 * scanning and opens again. In a repaired file, a damaged or empty tree is replaced by a salvaged
 * page list when that finds more pages. Any failure clears the document before rethrowing, and the
 * catalog and stores are always dropped before the repository they refer to.
 */
#include "pdf/model/PdfDocument.h"

#include "pdf/base/PdfDocumentRepository.h"
#include "pdf/base/PdfException.h"
#include "pdf/base/PdfSecurityHandler.h"
#include "pdf/model/PdfCatalog.h"
#include "pdf/model/PdfPage.h"

#include <atomic>
#include <fstream>
#include <sstream>

namespace pdf {

namespace {
constexpr const char* kWrongPasswordMessage = "提供的密码不正确.";
// How many times the password provider is asked after the empty and remembered passwords fail.
constexpr int kPasswordAttemptsLimit = 3;
} // namespace

struct PdfDocument::Impl {
    std::unique_ptr<PdfDocumentRepository> repository;
    std::unique_ptr<PdfSecurityHandler> security;
    std::unique_ptr<PdfCatalog> catalog;
    Ref<PdfDictionary> info;
    std::vector<ChangeListener> listeners;
    std::mutex listenerLock;
    bool loaded = false;
    std::atomic<bool> modified{false};
    std::string fileName;
};

PdfDocument::PdfDocument() : m_impl(std::make_unique<Impl>()) {
    // The document has an empty repository before any load, so repository() has an object to
    // return.
    m_impl->repository = std::make_unique<PdfDocumentRepository>();
}

PdfDocument::~PdfDocument() {
    // Pages and caches refer to the repository: drop them first.
    m_impl->catalog.reset();
    {
        // The stores are cleared under their mutex, after the catalog, so nothing left refers into
        // the repository.
        std::lock_guard<std::mutex> lock(m_storeMutex);
        m_stores.clear();
    }
}

void PdfDocument::loadFromFile(const std::string& path, PasswordProvider passwords) {
    // Opened at the end (ate) so tellg gives the size directly.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw PdfException("无法打开文件: " + path);
    // The whole file, in a buffer of its size (a growing stream would keep up to twice that).
    std::string bytes;
    const std::streamoff size = in.tellg();
    if (size > 0) {
        bytes.resize(size_t(size));
        in.seekg(0);
        in.read(bytes.data(), size);
        // Shrunk to what was actually read, in case the file got shorter.
        bytes.resize(size_t(in.gcount()));
    } else {
        // Not seekable (a pipe, say): read it as a stream.
        in.clear();
        in.seekg(0);
        std::ostringstream buffer;
        buffer << in.rdbuf();
        bytes = std::move(buffer).str();
    }
    loadFromMemory(std::move(bytes), std::move(passwords));
    // Set after loading because loadFromMemory's clear() empties it; a failed load throws before
    // this line.
    m_impl->fileName = path;
}

namespace {

// Builds the security handler and asks for the password: the empty one first, then the provider
// up to the attempt limit. Wrong or cancelled: PdfEncryptionException.
void authenticate(PdfDocumentRepository& repo, std::unique_ptr<PdfSecurityHandler>& security,
                  const PdfDocument::PasswordProvider& passwords, std::string& remembered) {
    auto encrypt = repo.encryptionDictionary();
    if (!encrypt) return;
    // On a second open() after a repair, the handler that already authenticated is reused and the
    // provider is not asked again.
    if (security && security->isAuthenticated()) {
        repo.setSecurityHandler(security.get());
        return;
    }
    security = PdfSecurityHandler::create(*encrypt, repo.firstFileId());
    // The empty password is tried first, then one remembered from an earlier open() of the same
    // load.
    bool ok = security->authenticate("") || (!remembered.empty() && security->authenticate(remembered));
    for (int attempt = 1; !ok && attempt <= kPasswordAttemptsLimit && passwords; ++attempt) {
        std::string password;
        // A false return from the provider means cancel and stops the asking.
        if (!passwords(attempt, password)) break;
        ok = security->authenticate(password);
        // Kept so a later open() in this load can try it again.
        if (ok) remembered = password;
    }
    // A wrong password and a cancelled prompt both end here with the same message.
    if (!ok) throw PdfEncryptionException(kWrongPasswordMessage);
    repo.setSecurityHandler(security.get());
}

} // namespace

void PdfDocument::loadFromMemory(std::string bytes, PasswordProvider passwords) {
    // Clearing first drops the old catalog and notifies listeners if a document was loaded.
    clear();
    auto& d = *m_impl;
    d.repository = std::make_unique<PdfDocumentRepository>(std::move(bytes));
    auto& repo = *d.repository;
    std::string remembered;
    auto open = [&] {
        authenticate(repo, d.security, passwords, remembered);
        d.catalog.reset();
        auto& trailer = *repo.trailer();
        // The repository's root number wins over the trailer's /Root; root is null when neither
        // names a dictionary.
        Ref<PdfDictionary> root = repo.rootNumber() != kUndefined ? repo.getDictionary(repo.rootNumber())
                                                                  : trailer.getDictionary("Root");
        auto catalog = std::make_unique<PdfCatalog>(this, repo);
        bool treeRead = false;
        // Encryption errors always pass up; other failures reading the tree are tolerated only in
        // a repaired file, where salvage may still recover pages.
        try {
            if (!root) pdfAbort();
            catalog->read(root);
            treeRead = true;
        } catch (const PdfEncryptionException&) {
            throw;
        } catch (const std::exception&) {
            if (!repo.wasRepaired()) throw;
        }
        // A page tree with kids that are not there was cut short or damaged: the scan may find
        // more of its pages. Before the repair that counts as a structural failure.
        bool treeDamaged = !treeRead || catalog->missingKids() > 0 || catalog->pageCount() == 0;
        // Missing kids in an unrepaired file abort, which sends the outer handler to repair and
        // reopen; an empty tree with no missing kids is kept as read.
        if (treeDamaged && treeRead && !repo.wasRepaired() && catalog->missingKids() > 0) pdfAbort();
        if (treeDamaged && repo.wasRepaired()) {
            auto salvaged = std::make_unique<PdfCatalog>(this, repo);
            try {
                salvaged->salvage(root);
            } catch (const PdfAbortException&) {
                salvaged.reset();
            }
            // The salvaged list replaces a read tree only when it has more pages; e.g. a tree of 3
            // pages with missing kids and a scan finding 5 gives the salvaged 5. Without a read
            // tree, a failed salvage aborts.
            if (salvaged && (!treeRead || salvaged->pageCount() > catalog->pageCount()))
                catalog = std::move(salvaged);
            else if (!treeRead)
                pdfAbort();
        }
        d.catalog = std::move(catalog);
        // Info is read from the trailer after the catalog is in place.
        d.info = trailer.getDictionary("Info");
    };
    try {
        try {
            repo.readHeader();
            repo.readCrossReferences();
            open();
        } catch (const PdfEncryptionException&) {
            throw;
        } catch (const std::exception&) {
            // Any other structural failure: rebuild the object table by scanning, once.
            try {
                d.catalog.reset();
                // Whether a key was known before the repair decides whether the second pass below
                // is needed.
                bool hadHandler = d.security && d.security->isAuthenticated();
                // Any non-encryption failure in this block is reported as kInvalidPdfMessage.
                repo.repair();
                open();
                if (!hadHandler && d.security) {
                    // Object streams found by the scan were read before the key was known.
                    d.catalog.reset();
                    repo.repair();
                    open();
                }
            } catch (const PdfEncryptionException&) {
                throw;
            } catch (const std::exception&) {
                throw PdfException(kInvalidPdfMessage);
            }
        }
    } catch (...) {
        // Leaves a fresh, empty document so no half-read state remains.
        clear();
        throw;
    }
    // Set only after success; the Layout change tells listeners the pages are new.
    d.loaded = true;
    d.modified = false;
    notifyChange(unsigned(PdfDocumentChange::Layout));
}

void PdfDocument::clear() {
    auto& d = *m_impl;
    bool wasLoaded = d.loaded;
    // The catalog and stores go first, as in the destructor, since they refer into the repository
    // being replaced.
    d.catalog.reset();
    {
        std::lock_guard<std::mutex> lock(m_storeMutex);
        m_stores.clear();
    }
    d.info = nullptr;
    d.repository = std::make_unique<PdfDocumentRepository>();
    d.security.reset();
    d.loaded = false;
    d.modified = false;
    d.fileName.clear();
    // Listeners are told only when a document was loaded, so clearing an empty document is silent.
    if (wasLoaded) notifyChange(unsigned(PdfDocumentChange::Layout));
}

bool PdfDocument::isLoaded() const {
    return m_impl->loaded;
}

int PdfDocument::pageCount() const {
    return m_impl->catalog ? m_impl->catalog->pageCount() : 0;
}

PdfPage* PdfDocument::page(int index) const {
    return m_impl->catalog ? m_impl->catalog->page(index) : nullptr;
}

PdfCatalog* PdfDocument::catalog() const {
    return m_impl->catalog.get();
}

PdfDocumentRepository& PdfDocument::repository() const {
    return *m_impl->repository;
}

Ref<PdfDictionary> PdfDocument::trailer() const {
    return m_impl->repository->trailer();
}

Ref<PdfDictionary> PdfDocument::info() const {
    return m_impl->info;
}

std::string PdfDocument::version() const {
    return m_impl->repository->version();
}

bool PdfDocument::wasRepaired() const {
    return m_impl->repository->wasRepaired();
}

bool PdfDocument::pageTreeRebuilt() const {
    return m_impl->catalog && m_impl->catalog->isSalvaged();
}

bool PdfDocument::isEncrypted() const {
    return m_impl->security != nullptr;
}

PdfSecurityHandler* PdfDocument::securityHandler() const {
    return m_impl->security.get();
}

uint32_t PdfDocument::permissions() const {
    // Without encryption every permission bit is set.
    return m_impl->security ? m_impl->security->permissions() : 0xFFFFFFFFu;
}

void PdfDocument::addChangeListener(ChangeListener listener) {
    std::lock_guard<std::mutex> lock(m_impl->listenerLock);
    m_impl->listeners.push_back(std::move(listener));
}

bool PdfDocument::isModified() const {
    return m_impl->modified;
}

void PdfDocument::setModified(bool modified) {
    m_impl->modified = modified;
}

const std::string& PdfDocument::fileName() const {
    return m_impl->fileName;
}

void PdfDocument::notifyChange(PdfDocumentChanges changes) {
    // A Modified change sets the flag before listeners run, so they see isModified() as true.
    if (changes & unsigned(PdfDocumentChange::Modified)) m_impl->modified = true;
    std::vector<ChangeListener> listeners;
    {
        std::lock_guard<std::mutex> lock(m_impl->listenerLock);
        // Listeners are copied under the lock and called outside it, so a listener may call
        // addChangeListener without deadlock.
        listeners = m_impl->listeners;
    }
    for (auto& l : listeners)
        l(changes);
}

} // namespace pdf
