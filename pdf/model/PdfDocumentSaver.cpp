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

// Everything a save needs, gathered and checked before the output is opened.
class SavePlan {
public:
    SavePlan(PdfDocument& document, const PdfSaveOptions& options);
    PdfSaveResult run(PdfOutputStream& out);

private:
    PdfDocument& m_document;
    const PdfSaveOptions& m_options;
    std::vector<int32_t> m_excluded;
    std::unique_ptr<PdfSecurityHandler> m_newHandler;
    PdfSecurityHandler* m_encryption = nullptr;
    Ref<PdfDictionary> m_encryptDictionary;
    std::string m_id1, m_id2;
    std::string m_version;
};

SavePlan::SavePlan(PdfDocument& document, const PdfSaveOptions& options)
    : m_document(document), m_options(options), m_version(document.version()) {
    // Signatures first: a signed document is never written unless its signatures may go.
    auto signatures = signatureFieldObjects(document);
    if (!signatures.empty() && !options.allowSignatureRemoval) throw PdfException(kSignedDocumentMessage);
    m_excluded = std::move(signatures);
    const auto& sig = options.signature;
    if (sig.enabled) {
        if (!sig.hasCertificate || sig.reason.empty() || sig.location.empty() || sig.contactInfo.empty())
            throw PdfException(kIncompleteSignatureMessage);
        if (!sig.prepare) raiseNotImplemented();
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
    for (int i = 0; i < m_document.pageCount(); ++i) {
        auto* page = m_document.page(i);
        if (!page || !page->rotationChanged() || page->objectNumber() == kUndefined) continue;
        auto form = shallowCopy(page->dictionary().get());
        form->setInteger("Rotate", page->rotation());
        writer.replace(page->objectNumber(), form);
    }

    if (m_options.signature.enabled && m_options.signature.prepare) m_options.signature.prepare(writer);
    writer.write(infoRoot, catalogRoot);
    if (m_options.signature.enabled && m_options.signature.finish) m_options.signature.finish(out);
    return {writer.objectCount(), writer.unreadableCount()};
}

} // namespace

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
