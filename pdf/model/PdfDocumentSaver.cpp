/*
 * Saves a loaded document in one of two ways: as a complete rewrite, or as a revision appended to
 * the original bytes. It can also encrypt the document anew and add a signature. saveDocument
 * builds a SavePlan, whose constructor checks everything that could refuse the save (signatures
 * that must survive, certification limits, pages without objects, signing settings, owner rights)
 * and fixes the mode, IDs, encryption and version before any output is opened. run then calls
 * runComplete or runIncremental, which give copies of changed dictionaries (turned pages, a
 * rebuilt page tree, the catalog, the information dictionary, a new signature field) to a
 * PdfDocumentWriter as replacements for their object numbers. When signing, addSignatureField
 * leaves placeholders in the output, and patchSignature fills them once the last byte is written.
 */
#include "pdf/model/PdfDocumentSaver.h"

#include "pdf/base/PdfDocumentRepository.h"
#include "pdf/base/PdfDocumentWriter.h"
#include "pdf/base/PdfException.h"
#include "pdf/base/PdfSafeFile.h"
#include "pdf/base/PdfUtils.h"
#include "pdf/base/crypto/PdfCrypto.h"
#include "pdf/model/PdfCatalog.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfMetadata.h"
#include "pdf/model/PdfPage.h"
#include "pdf/model/PdfRevisionChanges.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace pdf {

namespace {

// Limits how deep collectSignatureFields and findField walk into the form field tree; kids below
// this depth are ignored.
constexpr int kMaxFieldDepth = 64;

// Copies only the top-level entries, so nested values stay shared with the source. A null source
// gives an empty dictionary. Callers set a resolver on the copy before they read references from
// it.
Ref<PdfDictionary> shallowCopy(const PdfDictionary* source) {
    auto copy = makeRef<PdfDictionary>();
    if (source)
        for (auto& [key, value] : source->entries())
            copy->set(key, value);
    return copy;
}

// A value with every reference replaced by what it names (for the encryption dictionary, which
// must stand on its own).
Ref<PdfBase> deepCopy(const Ref<PdfBase>& value, IPdfResolver* resolver, int depth) {
    // Each level resolves its value first, using the resolver of the nearest enclosing dictionary
    // or array when that has one. Past 16 levels, or when a reference names nothing, the value
    // becomes the null object, so a cycle of references ends as null instead of recursing forever.
    Ref<PdfBase> v = resolveObject(value, resolver);
    if (!v || depth > 16) return PdfNull::instance();
    if (auto d = v->asDictionary()) {
        auto copy = makeRef<PdfDictionary>();
        for (auto& [key, e] : d->entries())
            copy->set(key, deepCopy(e, d->resolver() ? d->resolver() : resolver, depth + 1));
        return copy;
    }
    if (auto a = v->asArray()) {
        auto copy = makeRef<PdfArray>();
        for (auto& e : a->elements())
            copy->add(deepCopy(e, a->resolver() ? a->resolver() : resolver, depth + 1));
        return copy;
    }
    // Anything that is neither a dictionary nor an array, such as a name, number or string, is
    // returned as resolved.
    return v;
}

void collectSignatureFields(const Ref<PdfDictionary>& field, const std::string& inheritedType, int depth,
                            std::unordered_set<const PdfBase*>& visited, std::vector<int32_t>& out,
                            bool insideSignature) {
    // The visited set stops a field that is reached twice, through shared or cyclic Kids, from
    // being counted again, and the depth check bounds the recursion. /FT is inherited: a kid
    // without its own type takes its parent's.
    if (!field || depth > kMaxFieldDepth || !visited.insert(field.get()).second) return;
    std::string type = field->getName("FT", inheritedType);
    // Only a field with a value is a signature; an empty one is where the user is meant to sign.
    bool signature = insideSignature || (type == "Sig" && field->getDictionary("V"));
    // Once a field counts as a signature, every descendant does too, through insideSignature. Only
    // indirect fields are reported, because the caller needs object numbers. Example: a /FT /Sig
    // parent with a /V dictionary and two widget kids yields three numbers when all three are
    // objects of their own.
    if (signature && field->number() != kUndefined) out.push_back(field->number());
    if (auto kids = field->getArray("Kids"))
        for (size_t i = 0; i < kids->count(); ++i)
            collectSignatureFields(kids->getDictionary(i), type, depth + 1, visited, out, signature);
}

// The field of the interactive form with the full name (parts joined by "."), and its type
// (inherited /FT).
Ref<PdfDictionary> findField(const Ref<PdfArray>& fields, const std::string& name, std::string& type) {
    // One entry of the explicit depth-first stack: the field, its parent's full name and inherited
    // type, and its depth.
    struct Item {
        Ref<PdfDictionary> field;
        std::string name, type;
        int depth;
    };
    std::vector<Item> stack;
    std::unordered_set<const PdfBase*> visited;
    // Roots and kids are pushed in reverse, so the first field is popped first and the search runs
    // in document order; the first match wins.
    for (size_t i = fields ? fields->count() : 0; i-- > 0;)
        stack.push_back({fields->getDictionary(i), {}, {}, 0});
    while (!stack.empty()) {
        Item item = stack.back();
        stack.pop_back();
        if (!item.field || item.depth > kMaxFieldDepth || !visited.insert(item.field.get()).second) continue;
        std::string part = item.field->getTextString("T");
        // A field without /T adds no part and carries its parent's name. Example: a root "form"
        // with a kid "sig1" gives "form.sig1", and a nameless kid below that is still "form.sig1".
        std::string full = item.name.empty() ? part : part.empty() ? item.name : item.name + "." + part;
        std::string fieldType = item.field->getName("FT", item.type);
        // Only a field with its own /T can match, so a nameless widget never stands in for its
        // named parent.
        if (!part.empty() && full == name) {
            type = fieldType;
            return item.field;
        }
        if (auto kids = item.field->getArray("Kids"))
            for (size_t i = kids->count(); i-- > 0;)
                stack.push_back({kids->getDictionary(i), full, fieldType, item.depth + 1});
    }
    return nullptr;
}

// A new identifier: 31 upper-case hexadecimal digits of random bytes.
std::string newIdentifier() {
    // Sixteen random bytes give 32 digits, of which the first 31 are kept. The result serves as
    // the signature's /Name and as a new field's /T.
    return PdfUtils::toHex(crypto::randomBytes(16)).substr(0, 31);
}

// The ByteRange text "[0 O O+S L-O-S]" fits this space for any file an int64_t can address.
constexpr size_t kByteRangeSpace = 64;
// ECDSA signatures vary by a few bytes from one signing to the next; RSA ones do not.
constexpr size_t kVariableSignatureSlack = 16;

// The signature being made by one save: its reserved spaces, filled in after writing.
struct SignatureSpaces {
    // Reserved bytes for the /Contents hex string, m_contentsSpace long.
    Ref<PdfWriterPlaceholder> contents;
    // Reserved bytes for the /ByteRange array, kByteRangeSpace long. patchSignature writes this
    // first because it lies inside the signed ranges.
    Ref<PdfWriterPlaceholder> byteRange;
};

// Fills the spaces once the whole file is in the output: the ByteRange first (it is signed too),
// then the digest over both ranges in one pass over the written bytes, then the signature.
void patchSignature(PdfOutputStream& out, const SignatureSpaces& spaces,
                    const crypto::Certificate& certificate) {
    // The placeholders know their offsets only after the writer has placed them. A negative offset
    // means a placeholder was never written, and signing fails.
    const int64_t contentsOffset = spaces.contents->offset();
    const int64_t contentsSize = int64_t(spaces.contents->size());
    const int64_t byteRangeOffset = spaces.byteRange->offset();
    if (contentsOffset < 0 || byteRangeOffset < 0) throw PdfException(kSignatureFailedMessage);
    const int64_t length = out.position();
    // Example: /Contents at offset 1000, 8002 bytes long, in a 20000-byte file gives afterContents
    // 9002 and "[0 1000 9002 10998]". The signed ranges are then bytes 0 to 999 and 9002 to 19999,
    // which is everything except the /Contents string.
    const int64_t afterContents = contentsOffset + contentsSize;
    std::string byteRange = "[0 " + std::to_string(contentsOffset) + " " + std::to_string(afterContents) +
                            " " + std::to_string(length - afterContents) + "]";
    // Text longer than the reserved space would spill into the bytes after it, so it is refused.
    if (byteRange.size() > spaces.byteRange->size()) throw PdfException(kSignatureTooLongMessage);
    out.overwrite(byteRangeOffset, byteRange);

    crypto::Digest digest(crypto::DigestKind::Sha1);
    auto feed = [&](std::string_view piece) { digest.update(piece); };
    // The digest is taken after the ByteRange is patched, because those bytes fall inside the
    // first range.
    out.readBack(0, contentsOffset, feed);
    out.readBack(afterContents, length - afterContents, feed);
    std::string signature = certificate.signPkcs7Sha1(digest.finish());
    if (signature.empty()) throw PdfException(kSignatureFailedMessage);
    // The hex form needs two characters per byte plus the two angle brackets. Example: a 1500-byte
    // signature needs 3002 bytes of space.
    if (int64_t(signature.size()) * 2 + 2 > contentsSize) throw PdfException(kSignatureTooLongMessage);
    // Built at the full reserved size, so the overwrite covers exactly the placeholder. The bytes
    // between the hex digits and the closing bracket keep their initial value.
    std::string contents(size_t(contentsSize), '\0');
    contents[0] = '<';
    std::string hex = PdfUtils::toHex(signature);
    contents.replace(1, hex.size(), hex);
    contents.back() = '>';
    out.overwrite(contentsOffset, contents);
}

// Everything a save needs, gathered and checked before the output is opened.
class SavePlan {
public:
    // Throws on every refusal. A caller that builds the plan before opening the output therefore
    // never starts writing a save that would be refused.
    SavePlan(PdfDocument& document, const PdfSaveOptions& options);
    PdfSaveResult run(PdfOutputStream& out);
    bool incremental() const { return m_incremental; }
    // Set only when an incremental save was requested with no signatures to keep. A value other
    // than None then means the save fell back to a complete one.
    PdfDocumentRepository::AppendObstacle appendObstacle() const { return m_obstacle; }

private:
    PdfSaveResult runComplete(PdfOutputStream& out);
    PdfSaveResult runIncremental(PdfOutputStream& out);
    // Objects whose written form differs from the source: new angles of turned pages.
    std::unordered_map<int32_t, Ref<PdfDictionary>> turnedPages();
    // The pages the document shows, under a new page tree in the catalog's copy: for a document
    // whose page tree was rebuilt from the page objects left in a damaged file.
    void writeRebuiltPageTree(const Ref<PdfDictionary>& root,
                              std::unordered_map<int32_t, Ref<PdfDictionary>>& pageForms);

    // Adds the new signature field to the copies of the catalog and of its page.
    SignatureSpaces addSignatureField(const Ref<PdfDictionary>& root,
                                      std::unordered_map<int32_t, Ref<PdfDictionary>>& pageForms);

    PdfDocument& m_document;
    const PdfSaveOptions& m_options;
    // Object numbers of the signature fields left out when a signed document is rewritten
    // completely.
    std::vector<int32_t> m_excluded;
    // Owns the handler made for Security::Set. m_encryption points either at it or at the
    // document's own handler, and stays null when the output is not encrypted.
    std::unique_ptr<PdfSecurityHandler> m_newHandler;
    PdfSecurityHandler* m_encryption = nullptr;
    // Self-contained encryption dictionary for a complete save. The incremental path passes the
    // trailer's existing /Encrypt value instead.
    Ref<PdfDictionary> m_encryptDictionary;
    // The two file ID strings, taken from the trailer, or generated when new encryption needs a
    // first ID.
    std::string m_id1, m_id2;
    // Starts as the document's version and may be raised to suit the encryption method.
    std::string m_version;
    size_t m_contentsSpace = 0;          // bytes reserved for the signature's /Contents
    Ref<PdfDictionary> m_signatureField; // the existing empty field that takes the signature
    bool m_incremental = false;
    bool m_objectStreams = false;
    PdfDocumentRepository::AppendObstacle m_obstacle = PdfDocumentRepository::AppendObstacle::None;
};

SavePlan::SavePlan(PdfDocument& document, const PdfSaveOptions& options)
    : m_document(document), m_options(options), m_version(document.version()) {
    auto& repository = document.repository();
    // Signatures first: a complete save never writes a signed document unless its signatures may
    // go; a revision appended to the file keeps them valid.
    auto signatures = signatureFieldObjects(document);
    const bool signedDocument = !signatures.empty();
    const bool changesSecurity = options.security != PdfSaveOptions::Security::Keep;
    const auto obstacle = repository.appendObstacle();
    // Signatures are kept when an incremental save is requested, or when an automatic save may not
    // remove them. Example: a signed file saved with Automatic and allowSignatureRemoval false is
    // appended to. With allowSignatureRemoval true, it is rewritten completely and its signature
    // fields are excluded.
    bool keepSignatures =
        signedDocument && (options.mode == PdfSaveMode::Incremental ||
                           (options.mode == PdfSaveMode::Automatic && !options.allowSignatureRemoval));
    if (signedDocument && options.mode == PdfSaveMode::Complete && !options.allowSignatureRemoval)
        throw PdfSaveException(PdfSaveProblem::SignedDocument, kSignedDocumentMessage);
    // Changing security needs a complete save. Signatures give way to it only when removal is
    // allowed and the mode is not Incremental; otherwise the save is refused.
    if (keepSignatures && changesSecurity) {
        if (!options.allowSignatureRemoval || options.mode == PdfSaveMode::Incremental)
            throw PdfSaveException(PdfSaveProblem::SecurityNeedsCompleteSave,
                                   kSecurityNeedsCompleteSaveMessage);
        keepSignatures = false;
    }
    // When the repository reports an obstacle to appending, signatures cannot be kept. The save
    // throws unless removal is allowed.
    if (keepSignatures && obstacle != PdfDocumentRepository::AppendObstacle::None) {
        if (!options.allowSignatureRemoval)
            throw PdfSaveException(PdfSaveProblem::SignedDocumentDamaged, kSignedDocumentDamagedMessage);
        keepSignatures = false;
    }
    if (keepSignatures) {
        m_incremental = true;
    } else if (options.mode == PdfSaveMode::Incremental) {
        if (changesSecurity)
            throw PdfSaveException(PdfSaveProblem::SecurityNeedsCompleteSave,
                                   kSecurityNeedsCompleteSaveMessage);
        // An unsigned document that is asked to save incrementally falls back to a complete save
        // when appending is blocked, and the obstacle is recorded for the result.
        m_incremental = obstacle == PdfDocumentRepository::AppendObstacle::None;
        m_obstacle = obstacle;
    }
    // Only a complete save drops signatures. The excluded numbers cover every signature field
    // found, including descendants.
    if (!m_incremental && signedDocument) m_excluded = std::move(signatures);
    if (m_incremental && signedDocument) {
        // A certifying signature says which changes later revisions may make.
        const int permissions = certificationPermissions(document);
        // Turned pages count as changes even though the repository holds no edit for them, so the
        // summary sees them with their new /Rotate. The signature about to be added counts as one
        // more signature.
        if (permissions) {
            std::vector<int32_t> numbers = repository.changedObjectNumbers();
            auto pages = turnedPages();
            for (auto& [n, form] : pages)
                numbers.push_back(n);
            PdfChangeSummary changes = summarizeChanges(
                numbers, [&](int32_t n) { return repository.originalObject(n); },
                [&](int32_t n) -> Ref<PdfBase> {
                    auto page = pages.find(n);
                    return page != pages.end() ? Ref<PdfBase>(page->second) : repository.getObject(n);
                },
                repository.infoNumber());
            if (options.signature.enabled) ++changes.signatures;
            std::string refusal = certificationRefusal(permissions, changes);
            if (!refusal.empty())
                throw PdfSaveException(PdfSaveProblem::ChangeNotPermitted, kChangeNotPermittedMessage,
                                       refusal);
        }
    }
    // What the reader shows is what the file gets: a page without an object of its own would be
    // lost.
    for (int i = 0; i < document.pageCount(); ++i) {
        // Checked for every page up front, because both save paths replace pages by object number.
        // writeRebuiltPageTree and addSignatureField rely on this and use the page without
        // checking.
        PdfPage* page = document.page(i);
        if (!page || page->objectNumber() == kUndefined || !page->dictionary())
            throw PdfSaveException(PdfSaveProblem::PagesWouldBeLost, kPagesWouldBeLostMessage,
                                   "page " + std::to_string(i + 1) + " of " +
                                       std::to_string(document.pageCount()) + " has no object to write");
    }
    // AsSource follows the original file: object streams are used when it had any, or when its
    // last cross-reference section was a stream.
    m_objectStreams = options.objectStreams == PdfObjectStreams::On ||
                      (options.objectStreams == PdfObjectStreams::AsSource &&
                       (repository.hasObjectStreams() || repository.lastSectionIsStream()));
    const auto& sig = options.signature;
    if (sig.enabled) {
        // All four settings are required. The reason, location and contact text go into the
        // signature dictionary.
        if (sig.certificate.isNull() || sig.reason.empty() || sig.location.empty() || sig.contactInfo.empty())
            throw PdfException(kIncompleteSignatureMessage);
        if (!sig.certificate.canSign()) throw X509Exception(kCertificateCannotSignMessage);
        // Signing an existing field needs a field with that full name whose type, its own or
        // inherited, is Sig. The field must also be an indirect object so that its copy can
        // replace it.
        if (!sig.fieldName.empty()) {
            auto* catalog = document.catalog();
            auto root = catalog ? catalog->dictionary() : nullptr;
            auto form = root ? root->getDictionary("AcroForm") : nullptr;
            std::string type;
            m_signatureField = findField(form ? form->getArray("Fields") : nullptr, sig.fieldName, type);
            if (!m_signatureField || type != "Sig" || m_signatureField->number() == kUndefined)
                throw PdfSaveException(PdfSaveProblem::NoSuchSignatureField,
                                       "Cannot sign the document. It has no signature field named " +
                                           sig.fieldName + ".");
            // A /V that is present and not null means the field already holds a signature.
            if (m_signatureField->get("V") && !m_signatureField->get("V")->isNull())
                throw PdfSaveException(PdfSaveProblem::SignatureFieldSigned,
                                       "Cannot sign the document. The signature field " + sig.fieldName +
                                           " is signed already.");
        } else if (sig.pageIndex < 0 || sig.pageIndex >= document.pageCount() ||
                   !document.page(sig.pageIndex) ||
                   document.page(sig.pageIndex)->objectNumber() == kUndefined) {
            throw PdfException("Cannot sign the document. The page for the signature does not exist.");
        }
        // A trial signature over a digest's worth of bytes sizes the /Contents space; signing must
        // work before anything is written.
        std::string trial = sig.certificate.signPkcs7Sha1(std::string(20, '\0'));
        // An empty trial result means the certificate cannot sign. Failing here leaves the output
        // untouched.
        if (trial.empty()) throw PdfException(kSignatureFailedMessage);
        // Keys of the algorithm named by that identifier get no slack; any other key gets
        // kVariableSignatureSlack bytes. Example: a 1500-byte trial with no slack reserves 2 + 2 ×
        // 1500 = 3002 bytes, exactly what patchSignature's size check allows.
        size_t slack =
            sig.certificate.publicKeyAlgorithm() == "1.2.840.113549.1.1.1" ? 0 : kVariableSignatureSlack;
        m_contentsSpace = 2 + 2 * (trial.size() + slack);
    }

    auto& repo = document.repository();
    // Only string elements are taken. A missing or malformed /ID leaves the strings empty.
    if (auto ids = repo.trailer() ? repo.trailer()->getArray("ID") : nullptr) {
        auto a = ids->get(0), b = ids->get(1);
        if (a && a->asString()) m_id1 = a->asString()->bytes();
        if (b && b->asString()) m_id2 = b->asString()->bytes();
    }

    PdfSecurityHandler* current = document.securityHandler();
    // Removing or replacing encryption needs the document to have been opened with owner rights.
    if (options.security != PdfSaveOptions::Security::Keep && current && !current->isOwner())
        throw PdfEncryptionException(kOwnerPasswordNeededMessage);
    switch (options.security) {
    case PdfSaveOptions::Security::Keep:
        if (current) {
            // The document stays encrypted exactly as it was read: same dictionary, same ID, same key.
            m_encryption = current;
            auto source = repo.encryptionDictionary();
            // The dictionary is copied with its references resolved, so a complete save can write
            // it as one self-contained object. An encrypted document without such a dictionary
            // cannot be saved with Keep.
            m_encryptDictionary =
                source ? Ref<PdfDictionary>(deepCopy(source, &repo, 0)->asDictionary()) : nullptr;
            if (!m_encryptDictionary) raisePdfException(kOwnerPasswordNeededMessage);
        }
        break;
    case PdfSaveOptions::Security::Remove:
        break;
    case PdfSaveOptions::Security::Set: {
        // The key of every method depends on the first ID string: a document without one gets one.
        if (m_id1.empty()) {
            m_id1 = crypto::randomBytes(16);
            m_id2 = m_id1;
        }
        m_newHandler = PdfSecurityHandler::createForWriting(options.method, m_id1, options.permissions,
                                                            options.ownerPassword, options.userPassword);
        m_encryptDictionary = makeRef<PdfDictionary>();
        m_newHandler->writeDictionary(*m_encryptDictionary);
        m_encryption = m_newHandler.get();
        // AES-128 came with PDF 1.6, AES-256 with 1.7 (extension level 3) and PDF 2.0.
        std::string needed = options.method == PdfEncryptionMethod::AES_128   ? "1.6"
                             : options.method == PdfEncryptionMethod::AES_256 ? "1.7"
                                                                              : "";
        // Versions are compared as strings, which orders single-digit versions correctly. Example:
        // "1.4" becomes "1.6" for AES-128, while "2.0" stays as it is because it is not below
        // "1.7". Other methods need no raise.
        if (!needed.empty() && m_version < needed) m_version = needed;
        break;
    }
    }
}

// Each copy shares every entry with its page except /Rotate. It is keyed by the page's object
// number so the writer can replace that object. Pages without an object number are skipped.
std::unordered_map<int32_t, Ref<PdfDictionary>> SavePlan::turnedPages() {
    auto& repo = m_document.repository();
    std::unordered_map<int32_t, Ref<PdfDictionary>> pageForms;
    for (int i = 0; i < m_document.pageCount(); ++i) {
        auto* page = m_document.page(i);
        if (!page || !page->rotationChanged() || page->objectNumber() == kUndefined) continue;
        auto form = shallowCopy(page->dictionary().get());
        form->setResolver(&repo);
        form->setInteger("Rotate", page->rotation());
        pageForms[page->objectNumber()] = form;
    }
    return pageForms;
}

void SavePlan::writeRebuiltPageTree(const Ref<PdfDictionary>& root,
                                    std::unordered_map<int32_t, Ref<PdfDictionary>>& pageForms) {
    auto& repo = m_document.repository();
    // One flat Pages node holds every page in display order, and it is written as a new indirect
    // object.
    auto node = makeRef<PdfDictionary>();
    auto nodeRef = makeRef<PdfWriterIndirect>(node);
    auto kids = makeRef<PdfArray>();
    for (int i = 0; i < m_document.pageCount(); ++i) {
        PdfPage* page = m_document.page(i);
        const int32_t number = page->objectNumber();
        // A page that was already turned reuses its copy, so its new /Rotate survives, and a later
        // signature annotation lands on the same copy.
        auto& form = pageForms[number];
        if (!form) {
            form = shallowCopy(page->dictionary().get());
            form->setResolver(&repo);
        }
        // What the page had from the tree that is gone goes into the page itself.
        form->set("Parent", nodeRef);
        form->setName("Type", "Page");
        if (!page->dictionary()->contains("MediaBox")) form->setRectangle("MediaBox", page->mediaBox());
        if (!page->dictionary()->contains("Resources"))
            if (auto resources = page->resourcesDictionary()) form->set("Resources", resources);
        // Checks the copy, not the source, so a turned page's new angle is not overwritten. A zero
        // angle is left out.
        if (!form->contains("Rotate") && page->rotation() != 0) form->setInteger("Rotate", page->rotation());
        kids->addReference(number);
    }
    node->setName("Type", "Pages");
    node->set("Kids", kids);
    // Count equals the length of Kids because the tree has only one level.
    node->setInteger("Count", int32_t(kids->count()));
    // root is the catalog copy, so the source catalog keeps its old /Pages.
    root->set("Pages", nodeRef);
}

PdfSaveResult SavePlan::run(PdfOutputStream& out) {
    // The constructor has already fixed the mode. The result is stamped with that mode and with
    // any obstacle that forced a complete save.
    PdfSaveResult result = m_incremental ? runIncremental(out) : runComplete(out);
    result.incremental = m_incremental;
    result.appendObstacle = m_obstacle;
    return result;
}

PdfSaveResult SavePlan::runIncremental(PdfOutputStream& out) {
    auto& repo = m_document.repository();
    const std::string& original = repo.data();
    // The original bytes go out unchanged first, and the revision is only appended after them.
    // This is what keeps existing signatures valid.
    out.write(original);

    // The catalog, the information dictionary and the metadata stay as the file has them: the
    // revision holds the edits and nothing else.
    Ref<PdfDictionary> root;
    auto* catalog = m_document.catalog();
    Ref<PdfDictionary> sourceCatalog = catalog ? catalog->dictionary() : nullptr;
    if (!sourceCatalog || sourceCatalog->number() == kUndefined) raisePdfException();
    auto pageForms = turnedPages();
    std::optional<SignatureSpaces> signature;
    // The catalog is copied only when signing, because in this path only a signature changes it.
    if (m_options.signature.enabled) {
        root = shallowCopy(sourceCatalog.get());
        signature = addSignatureField(root, pageForms);
    }

    std::unordered_map<int32_t, Ref<PdfBase>> replaced;
    for (auto& [number, form] : pageForms)
        replaced[number] = form;
    if (root) {
        // A form dictionary of its own is replaced as that object; the catalog only when it holds
        // the form directly.
        auto formValue = sourceCatalog->getRaw("AcroForm");
        // Example: a catalog with /AcroForm 12 0 R has object 12 replaced by the new form copy and
        // is itself left alone. With an inline /AcroForm, the catalog object itself is replaced.
        if (formValue && formValue->asReference() && repo.getDictionary(formValue->number()))
            replaced[formValue->number()] = root->getDictionary("AcroForm");
        else
            replaced[sourceCatalog->number()] = root;
    }

    // The object list merges repository edits with the replacements, then sorts it and removes
    // duplicates, since a turned page may also have been edited.
    std::vector<int32_t> numbers = repo.changedObjectNumbers();
    for (auto& [number, form] : replaced)
        numbers.push_back(number);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    // The original bytes are already written, so the output is an exact copy of the source file.
    if (numbers.empty()) return {}; // nothing changed: the file as it is

    // The revision starts on a line of its own.
    if (!original.empty() && original.back() != '\n' && original.back() != '\r') out.write("\r\n");
    PdfDocumentWriter writer(repo, out);
    writer.setFileId(m_id1, m_id2);
    // No encryption dictionary is passed here: the revision points at the file's existing one
    // through revision.encrypt.
    if (m_encryption) writer.setEncryption(m_encryption, nullptr);
    if (m_options.progress) writer.setProgress(m_options.progress);
    for (auto& [number, form] : replaced)
        writer.replace(number, form);
    PdfDocumentWriter::Revision revision;
    revision.previousSection = repo.lastSectionOffset();
    revision.xrefStream = repo.lastSectionIsStream();
    // Size must cover every object number, including ones past the old trailer's /Size. Example:
    // /Size 40 with objects up to 45 gives 46.
    revision.size = std::max(repo.trailer()->getInteger("Size", 0), repo.maxObjectNumber() + 1);
    revision.rootNumber = sourceCatalog->number();
    auto info = m_document.info();
    // Zero means there is no indirect information dictionary.
    revision.infoNumber = info && info->number() != kUndefined ? info->number() : 0;
    revision.encrypt = repo.trailerEncryptValue();
    writer.writeRevision(revision, numbers);
    // Patched last, after the revision and its trailer are written, so the byte ranges span the
    // whole file.
    if (signature) patchSignature(out, *signature, m_options.signature.certificate);
    return {false, PdfDocumentRepository::AppendObstacle::None, writer.objectCount(),
            writer.unreadableCount()};
}

PdfSaveResult SavePlan::runComplete(PdfOutputStream& out) {
    auto& repo = m_document.repository();
    PdfDocumentWriter writer(repo, out);
    writer.setObjectStreams(m_objectStreams);
    writer.setVersion(m_version);
    writer.setFileId(m_id1, m_id2);
    if (m_encryption) writer.setEncryption(m_encryption, m_encryptDictionary);
    // Signature fields of a signed document that is being rewritten are left out of the output.
    for (int32_t n : m_excluded)
        writer.exclude(n);
    if (m_options.progress) writer.setProgress(m_options.progress);

    // The information dictionary: everything it had, /ModDate now, /CreationDate kept.
    Ref<PdfDictionary> sourceInfo = m_document.info();
    auto info = shallowCopy(sourceInfo.get());
    info->setResolver(&repo);
    double now = PdfUtils::nowAsDate();
    // An existing /CreationDate is kept, and a missing one gets the save time. /ModDate always
    // becomes the save time.
    if (info->getBytes("CreationDate").empty()) info->setDate("CreationDate", now);
    info->setDate("ModDate", now);
    if (!m_options.producer.empty()) info->setTextString("Producer", m_options.producer);
    Ref<PdfBase> infoRoot = info;
    // An indirect information dictionary is replaced under its own number, and the writer gets a
    // reference to it. Otherwise the copy itself is passed to the writer.
    if (sourceInfo && sourceInfo->number() != kUndefined) {
        writer.replace(sourceInfo->number(), info);
        infoRoot = makeRef<PdfReference>(sourceInfo->number(), 0);
    }

    // The catalog with the metadata packet rebuilt from the information.
    auto* catalog = m_document.catalog();
    Ref<PdfDictionary> sourceCatalog = catalog ? catalog->dictionary() : nullptr;
    if (!sourceCatalog) raisePdfException();
    auto root = shallowCopy(sourceCatalog.get());
    // The metadata stream is built from the updated information copy, so it carries the new
    // ModDate and Producer. It is marked with kWriterNoCompressKey.
    auto metadataDict = makeRef<PdfDictionary>();
    metadataDict->setName("Type", "Metadata");
    metadataDict->setName("Subtype", "XML");
    metadataDict->setBoolean(kWriterNoCompressKey, true);
    root->set("Metadata",
              makeRef<PdfWriterIndirect>(makeRef<PdfStream>(metadataDict, buildXmpPacket(*info))));
    Ref<PdfBase> catalogRoot = root;
    // Same pattern as the information dictionary: replace the catalog by its own number when it
    // has one, otherwise pass the copy itself.
    if (sourceCatalog->number() != kUndefined) {
        writer.replace(sourceCatalog->number(), root);
        catalogRoot = makeRef<PdfReference>(sourceCatalog->number(), 0);
    }

    // Pages turned since loading carry their new angle.
    auto pageForms = turnedPages();
    // Runs after turnedPages so that turned pages keep their new angle. It runs before the
    // signature so that the annotation is added to the same page copies.
    if (m_document.pageTreeRebuilt()) writeRebuiltPageTree(root, pageForms);

    std::optional<SignatureSpaces> signature;
    if (m_options.signature.enabled) signature = addSignatureField(root, pageForms);
    // Every page copy, whether turned, rebuilt or annotated, replaces its object in this one pass.
    for (auto& [number, form] : pageForms)
        writer.replace(number, form);

    writer.write(infoRoot, catalogRoot);
    if (signature) patchSignature(out, *signature, m_options.signature.certificate);
    PdfSaveResult result;
    result.objects = writer.objectCount();
    result.unreadableObjects = writer.unreadableCount();
    return result;
}

SignatureSpaces SavePlan::addSignatureField(const Ref<PdfDictionary>& root,
                                            std::unordered_map<int32_t, Ref<PdfDictionary>>& pageForms) {
    auto& repo = m_document.repository();
    const auto& options = m_options.signature;
    // One timestamp serves both the signature's /M and the new field's /M.
    double now = PdfUtils::nowAsDate();

    SignatureSpaces spaces;
    // The placeholders reserve space now, and patchSignature fills them after writing.
    spaces.contents = makeRef<PdfWriterPlaceholder>(m_contentsSpace);
    spaces.byteRange = makeRef<PdfWriterPlaceholder>(kByteRangeSpace);
    auto signature = makeRef<PdfDictionary>();
    // These entries name a PKCS#7 SHA-1 signature, which matches what patchSignature produces with
    // signPkcs7Sha1.
    signature->setName("Filter", "Adobe.PPKMS");
    signature->setName("SubFilter", "adbe.pkcs7.sha1");
    signature->setTextString("Location", options.location);
    signature->setTextString("Reason", options.reason);
    signature->setTextString("ContactInfo", options.contactInfo);
    signature->setDate("M", now);
    signature->setString("Name", newIdentifier());
    signature->set("ByteRange", spaces.byteRange);
    signature->set("Contents", spaces.contents);

    // For a named field, the field copy is stored in pageForms because that map is what both save
    // paths pass to the writer as replacements by object number.
    if (m_signatureField) {
        // The empty field takes the signature as its value; its widget stays as it is.
        auto field = shallowCopy(m_signatureField.get());
        field->setResolver(&repo);
        field->set("V", makeRef<PdfWriterIndirect>(signature));
        pageForms[m_signatureField->number()] = field;
        // The catalog copy needs the repository as its resolver so that an indirect /AcroForm
        // resolves. A missing form gives an empty copy.
        root->setResolver(&repo);
        auto form = shallowCopy(root->getDictionary("AcroForm").get());
        form->setResolver(&repo);
        form->setInteger("SigFlags", 3); // signatures exist, append only
        // The form copy goes into the catalog copy. runIncremental then decides whether the form
        // object or the catalog is replaced.
        root->set("AcroForm", form);
        return spaces;
    }

    // One dictionary is both the field and its widget.
    PdfPage* page = m_document.page(options.pageIndex);
    const int32_t pageNumber = page->objectNumber();
    auto field = makeRef<PdfDictionary>();
    field->setName("FT", "Sig");
    field->setString("T", newIdentifier());
    field->set("V", makeRef<PdfWriterIndirect>(signature));
    field->setName("Type", "Annot");
    field->setName("Subtype", "Widget");
    // The rectangle is copied from options.rect as given.
    auto rect = makeRef<PdfArray>();
    for (double v : options.rect)
        rect->add(makeRef<PdfDouble>(v));
    field->set("Rect", rect);
    field->setInteger("F", 132); // print, locked
    field->setReference("P", pageNumber);
    field->setDate("M", now);
    // The field is written as one new indirect object, referenced from both the page's /Annots and
    // the form's /Fields.
    auto fieldRef = makeRef<PdfWriterIndirect>(field);

    // Reuses a page copy already in pageForms, whether turned or rebuilt, so those changes are not
    // lost.
    auto& pageForm = pageForms[pageNumber];
    if (!pageForm) {
        pageForm = shallowCopy(page->dictionary().get());
        pageForm->setResolver(&repo);
    }
    // Existing annotations are carried over element by element into a new array, leaving the
    // source page's array unchanged.
    auto annots = makeRef<PdfArray>();
    if (auto old = pageForm->getArray("Annots"))
        for (auto& e : old->elements())
            annots->add(e);
    annots->add(fieldRef);
    pageForm->set("Annots", annots);

    root->setResolver(&repo);
    auto form = shallowCopy(root->getDictionary("AcroForm").get());
    form->setResolver(&repo);
    auto fields = makeRef<PdfArray>();
    // Existing fields are carried over into a new array in the same way, with the new field added
    // last.
    if (auto old = form->getArray("Fields"))
        for (auto& e : old->elements())
            fields->add(e);
    fields->add(fieldRef);
    form->set("Fields", fields);
    form->setInteger("SigFlags", 3); // signatures exist, append only
    form->remove("NeedAppearances");
    root->set("AcroForm", form);
    return spaces;
}

} // namespace

// A null certificate is accepted and leaves the options without one. Only a certificate that is
// present but cannot sign is refused.
void setSigningCertificate(PdfSignatureOptions& options, const crypto::Certificate& certificate) {
    if (!certificate.isNull() && !certificate.canSign()) throw X509Exception(kCertificateCannotSignMessage);
    options.certificate = certificate;
}

// Returns the object numbers of signature fields and of everything below them, in field order. The
// list is empty when the catalog has no /AcroForm /Fields array.
std::vector<int32_t> signatureFieldObjects(PdfDocument& document) {
    std::vector<int32_t> out;
    auto* catalog = document.catalog();
    auto root = catalog ? catalog->dictionary() : nullptr;
    auto form = root ? root->getDictionary("AcroForm") : nullptr;
    auto fields = form ? form->getArray("Fields") : nullptr;
    if (!fields) return out;
    std::unordered_set<const PdfBase*> visited;
    for (size_t i = 0; i < fields->count(); ++i)
        collectSignatureFields(fields->getDictionary(i), {}, 0, visited, out, false);
    return out;
}

PdfSaveResult saveDocument(PdfDocument& document, PdfOutputStream& out, const PdfSaveOptions& options) {
    // An unloaded document saves nothing and returns an empty result.
    if (!document.isLoaded()) return {};
    // The plan is built before anything is written, so every refusal throws while the output is
    // still untouched.
    SavePlan plan(document, options);
    PdfSaveResult result = plan.run(out);
    // Reached only when the save did not throw, so a failed save leaves the modified flag as it
    // was.
    if (options.resetModified) document.setModified(false);
    return result;
}

PdfSaveResult saveDocument(PdfDocument& document, const std::string& path, const PdfSaveOptions& options) {
    if (!document.isLoaded()) return {};
    SavePlan plan(document, options);
    PdfSaveResult result;
    // The output stream exists only inside writeFileSafely, and the plan's checks have all run
    // before it is opened.
    writeFileSafely(path, [&](PdfOutputStream& out) { result = plan.run(out); });
    if (options.resetModified) document.setModified(false);
    return result;
}

} // namespace pdf
