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

#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace pdf {

namespace {

constexpr int kMaxFieldDepth = 64;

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
    return v;
}

void collectSignatureFields(const Ref<PdfDictionary>& field, const std::string& inheritedType, int depth,
                            std::unordered_set<const PdfBase*>& visited, std::vector<int32_t>& out,
                            bool insideSignature) {
    if (!field || depth > kMaxFieldDepth || !visited.insert(field.get()).second) return;
    std::string type = field->getName("FT", inheritedType);
    bool signature = insideSignature || type == "Sig";
    if (signature && field->number() != kUndefined) out.push_back(field->number());
    if (auto kids = field->getArray("Kids"))
        for (size_t i = 0; i < kids->count(); ++i)
            collectSignatureFields(kids->getDictionary(i), type, depth + 1, visited, out, signature);
}

// A new identifier: 31 upper-case hexadecimal digits of random bytes.
std::string newIdentifier() {
    return PdfUtils::toHex(crypto::randomBytes(16)).substr(0, 31);
}

// The ByteRange text "[0 O O+S L-O-S]" fits this space for any file an int64_t can address.
constexpr size_t kByteRangeSpace = 64;
// ECDSA signatures vary by a few bytes from one signing to the next; RSA ones do not.
constexpr size_t kVariableSignatureSlack = 16;

// The signature being made by one save: its reserved spaces, filled in after writing.
struct SignatureSpaces {
    Ref<PdfWriterPlaceholder> contents;
    Ref<PdfWriterPlaceholder> byteRange;
};

// Fills the spaces once the whole file is in the output: the ByteRange first (it is signed too),
// then the digest over both ranges in one pass over the written bytes, then the signature.
void patchSignature(PdfOutputStream& out, const SignatureSpaces& spaces,
                    const crypto::Certificate& certificate) {
    const int64_t contentsOffset = spaces.contents->offset();
    const int64_t contentsSize = int64_t(spaces.contents->size());
    const int64_t byteRangeOffset = spaces.byteRange->offset();
    if (contentsOffset < 0 || byteRangeOffset < 0) throw PdfException(kSignatureFailedMessage);
    const int64_t length = out.position();
    const int64_t afterContents = contentsOffset + contentsSize;
    std::string byteRange = "[0 " + std::to_string(contentsOffset) + " " + std::to_string(afterContents) +
                            " " + std::to_string(length - afterContents) + "]";
    if (byteRange.size() > spaces.byteRange->size()) throw PdfException(kSignatureTooLongMessage);
    out.overwrite(byteRangeOffset, byteRange);

    crypto::Digest digest(crypto::DigestKind::Sha1);
    auto feed = [&](std::string_view piece) { digest.update(piece); };
    out.readBack(0, contentsOffset, feed);
    out.readBack(afterContents, length - afterContents, feed);
    std::string signature = certificate.signPkcs7Sha1(digest.finish());
    if (signature.empty()) throw PdfException(kSignatureFailedMessage);
    if (int64_t(signature.size()) * 2 + 2 > contentsSize) throw PdfException(kSignatureTooLongMessage);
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
    SavePlan(PdfDocument& document, const PdfSaveOptions& options);
    PdfSaveResult run(PdfOutputStream& out);

private:
    // Adds the new signature field to the copies of the catalog and of its page.
    SignatureSpaces addSignatureField(const Ref<PdfDictionary>& root,
                                      std::unordered_map<int32_t, Ref<PdfDictionary>>& pageForms);

    PdfDocument& m_document;
    const PdfSaveOptions& m_options;
    std::vector<int32_t> m_excluded;
    std::unique_ptr<PdfSecurityHandler> m_newHandler;
    PdfSecurityHandler* m_encryption = nullptr;
    Ref<PdfDictionary> m_encryptDictionary;
    std::string m_id1, m_id2;
    std::string m_version;
    size_t m_contentsSpace = 0; // bytes reserved for the signature's /Contents
};

SavePlan::SavePlan(PdfDocument& document, const PdfSaveOptions& options)
    : m_document(document), m_options(options), m_version(document.version()) {
    // Signatures first: a signed document is never written unless its signatures may go.
    auto signatures = signatureFieldObjects(document);
    if (!signatures.empty() && !options.allowSignatureRemoval) throw PdfException(kSignedDocumentMessage);
    m_excluded = std::move(signatures);
    const auto& sig = options.signature;
    if (sig.enabled) {
        if (sig.certificate.isNull() || sig.reason.empty() || sig.location.empty() || sig.contactInfo.empty())
            throw PdfException(kIncompleteSignatureMessage);
        if (!sig.certificate.canSign()) throw X509Exception(kCertificateCannotSignMessage);
        if (sig.pageIndex < 0 || sig.pageIndex >= document.pageCount() || !document.page(sig.pageIndex) ||
            document.page(sig.pageIndex)->objectNumber() == kUndefined)
            throw PdfException("Cannot sign the document. The page for the signature does not exist.");
        // A trial signature over a digest's worth of bytes sizes the /Contents space; signing must
        // work before anything is written.
        std::string trial = sig.certificate.signPkcs7Sha1(std::string(20, '\0'));
        if (trial.empty()) throw PdfException(kSignatureFailedMessage);
        size_t slack =
            sig.certificate.publicKeyAlgorithm() == "1.2.840.113549.1.1.1" ? 0 : kVariableSignatureSlack;
        m_contentsSpace = 2 + 2 * (trial.size() + slack);
    }

    auto& repo = document.repository();
    if (auto ids = repo.trailer() ? repo.trailer()->getArray("ID") : nullptr) {
        auto a = ids->get(0), b = ids->get(1);
        if (a && a->asString()) m_id1 = a->asString()->bytes();
        if (b && b->asString()) m_id2 = b->asString()->bytes();
    }

    PdfSecurityHandler* current = document.securityHandler();
    if (options.security != PdfSaveOptions::Security::Keep && current && !current->isOwner())
        throw PdfEncryptionException(kOwnerPasswordNeededMessage);
    switch (options.security) {
    case PdfSaveOptions::Security::Keep:
        if (current) {
            // The document stays encrypted exactly as it was read: same dictionary, same ID, same key.
            m_encryption = current;
            auto source = repo.encryptionDictionary();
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
        if (!needed.empty() && m_version < needed) m_version = needed;
        break;
    }
    }
}

PdfSaveResult SavePlan::run(PdfOutputStream& out) {
    auto& repo = m_document.repository();
    PdfDocumentWriter writer(repo, out);
    writer.setVersion(m_version);
    writer.setFileId(m_id1, m_id2);
    if (m_encryption) writer.setEncryption(m_encryption, m_encryptDictionary);
    for (int32_t n : m_excluded)
        writer.exclude(n);
    if (m_options.progress) writer.setProgress(m_options.progress);

    // The information dictionary: everything it had, /ModDate now, /CreationDate kept.
    Ref<PdfDictionary> sourceInfo = m_document.info();
    auto info = shallowCopy(sourceInfo.get());
    info->setResolver(&repo);
    double now = PdfUtils::nowAsDate();
    if (info->getBytes("CreationDate").empty()) info->setDate("CreationDate", now);
    info->setDate("ModDate", now);
    if (!m_options.producer.empty()) info->setTextString("Producer", m_options.producer);
    Ref<PdfBase> infoRoot = info;
    if (sourceInfo && sourceInfo->number() != kUndefined) {
        writer.replace(sourceInfo->number(), info);
        infoRoot = makeRef<PdfReference>(sourceInfo->number(), 0);
    }

    // The catalog with the metadata packet rebuilt from the information.
    auto* catalog = m_document.catalog();
    Ref<PdfDictionary> sourceCatalog = catalog ? catalog->dictionary() : nullptr;
    if (!sourceCatalog) raisePdfException();
    auto root = shallowCopy(sourceCatalog.get());
    auto metadataDict = makeRef<PdfDictionary>();
    metadataDict->setName("Type", "Metadata");
    metadataDict->setName("Subtype", "XML");
    metadataDict->setBoolean(kWriterNoCompressKey, true);
    root->set("Metadata",
              makeRef<PdfWriterIndirect>(makeRef<PdfStream>(metadataDict, buildXmpPacket(*info))));
    Ref<PdfBase> catalogRoot = root;
    if (sourceCatalog->number() != kUndefined) {
        writer.replace(sourceCatalog->number(), root);
        catalogRoot = makeRef<PdfReference>(sourceCatalog->number(), 0);
    }

    // Pages turned since loading carry their new angle.
    std::unordered_map<int32_t, Ref<PdfDictionary>> pageForms;
    for (int i = 0; i < m_document.pageCount(); ++i) {
        auto* page = m_document.page(i);
        if (!page || !page->rotationChanged() || page->objectNumber() == kUndefined) continue;
        auto form = shallowCopy(page->dictionary().get());
        form->setResolver(&repo);
        form->setInteger("Rotate", page->rotation());
        pageForms[page->objectNumber()] = form;
    }

    std::optional<SignatureSpaces> signature;
    if (m_options.signature.enabled) signature = addSignatureField(root, pageForms);
    for (auto& [number, form] : pageForms)
        writer.replace(number, form);

    writer.write(infoRoot, catalogRoot);
    if (signature) patchSignature(out, *signature, m_options.signature.certificate);
    return {writer.objectCount(), writer.unreadableCount()};
}

SignatureSpaces SavePlan::addSignatureField(const Ref<PdfDictionary>& root,
                                            std::unordered_map<int32_t, Ref<PdfDictionary>>& pageForms) {
    auto& repo = m_document.repository();
    const auto& options = m_options.signature;
    double now = PdfUtils::nowAsDate();

    SignatureSpaces spaces;
    spaces.contents = makeRef<PdfWriterPlaceholder>(m_contentsSpace);
    spaces.byteRange = makeRef<PdfWriterPlaceholder>(kByteRangeSpace);
    auto signature = makeRef<PdfDictionary>();
    signature->setName("Filter", "Adobe.PPKMS");
    signature->setName("SubFilter", "adbe.pkcs7.sha1");
    signature->setTextString("Location", options.location);
    signature->setTextString("Reason", options.reason);
    signature->setTextString("ContactInfo", options.contactInfo);
    signature->setDate("M", now);
    signature->setString("Name", newIdentifier());
    signature->set("ByteRange", spaces.byteRange);
    signature->set("Contents", spaces.contents);

    // One dictionary is both the field and its widget.
    PdfPage* page = m_document.page(options.pageIndex);
    const int32_t pageNumber = page->objectNumber();
    auto field = makeRef<PdfDictionary>();
    field->setName("FT", "Sig");
    field->setString("T", newIdentifier());
    field->set("V", makeRef<PdfWriterIndirect>(signature));
    field->setName("Type", "Annot");
    field->setName("Subtype", "Widget");
    auto rect = makeRef<PdfArray>();
    for (double v : options.rect)
        rect->add(makeRef<PdfDouble>(v));
    field->set("Rect", rect);
    field->setInteger("F", 132); // print, locked
    field->setReference("P", pageNumber);
    field->setDate("M", now);
    auto fieldRef = makeRef<PdfWriterIndirect>(field);

    auto& pageForm = pageForms[pageNumber];
    if (!pageForm) {
        pageForm = shallowCopy(page->dictionary().get());
        pageForm->setResolver(&repo);
    }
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

void setSigningCertificate(PdfSignatureOptions& options, const crypto::Certificate& certificate) {
    if (!certificate.isNull() && !certificate.canSign()) throw X509Exception(kCertificateCannotSignMessage);
    options.certificate = certificate;
}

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
    if (!document.isLoaded()) return {};
    SavePlan plan(document, options);
    PdfSaveResult result = plan.run(out);
    if (options.resetModified) document.setModified(false);
    return result;
}

PdfSaveResult saveDocument(PdfDocument& document, const std::string& path, const PdfSaveOptions& options) {
    if (!document.isLoaded()) return {};
    SavePlan plan(document, options);
    PdfSaveResult result;
    writeFileSafely(path, [&](PdfOutputStream& out) { result = plan.run(out); });
    if (options.resetModified) document.setModified(false);
    return result;
}

} // namespace pdf
