/*
 * Reads a file specification dictionary into plain fields and writes them back as new objects.
 * PdfFileSpecificationData holds the embedded file's metadata and its bytes, which data() decrypts
 * and decodes on the first call under m_lock and then keeps. Every setter on either class ends in
 * PdfFileSpecification::changed(), which rewrites the stored dictionaries once makeDictionary has
 * created them in a repository, and reports kAttachmentChange to the document while one is
 * attached. writeDictionary dereferences m_writtenTo and m_dictionary, so it runs only after
 * makeDictionary has set both; detach clears these ties, so the next makeDictionary builds fresh
 * objects.
 */
#include "pdf/model/PdfFileSpecification.h"

#include "pdf/base/PdfDocumentRepository.h"
#include "pdf/base/PdfException.h"
#include "pdf/base/PdfUtils.h"
#include "pdf/base/filters/PdfFilter.h"
#include "pdf/model/PdfDocument.h"

namespace pdf {

namespace {

// Every change reported by this file carries both flags at once, so listeners see both the general
// modification and the attachment change together.
constexpr PdfDocumentChanges kAttachmentChange =
    unsigned(PdfDocumentChange::Modified) | unsigned(PdfDocumentChange::Attachments);

// The first of the keys whose value is a string, as text.
std::string firstTextString(const PdfDictionary& d, std::initializer_list<const char*> keys) {
    // Keys are tried in the caller's order; a key that is present but not a string is skipped
    // rather than ending the search.
    for (const char* key : keys) {
        auto value = d.get(key);
        if (value && value->asString()) return value->asString()->text();
    }
    return {};
}

// A name, or a string taken as text; empty for anything else.
std::string nameOrText(const Ref<PdfBase>& value) {
    // A missing value, or one of any other type such as a number, gives an empty string rather
    // than an error.
    if (!value) return {};
    if (auto n = value->asName()) return n->name();
    if (auto s = value->asString()) return s->text();
    return {};
}

// An absent or unrecognised name maps to Source: "" or "Foo" both give Source, the same value as
// an explicit "Source".
PdfAssociatedFileRelationship relationshipOf(const std::string& name) {
    if (name == "Data") return PdfAssociatedFileRelationship::Data;
    if (name == "Alternative") return PdfAssociatedFileRelationship::Alternative;
    if (name == "Supplement") return PdfAssociatedFileRelationship::Supplement;
    if (name == "EncryptedPayload") return PdfAssociatedFileRelationship::EncryptedPayload;
    if (name == "Unspecified") return PdfAssociatedFileRelationship::Unspecified;
    return PdfAssociatedFileRelationship::Source;
}

} // namespace

// ---- embedded file stream ----------------------------------------------------------------------

void PdfFileSpecificationData::read(const Ref<PdfStream>& stream) {
    m_dataStream = stream;
    const PdfDictionary* d = stream ? stream->dictionary() : nullptr;
    if (!d) return;
    m_mimeType = d->getName("Subtype");
    if (auto params = d->getDictionary("Params")) {
        int32_t size = params->getInteger("Size", 0);
        // kUndefined (a present but unusable /Size) counts as unknown and is stored as 0, like an
        // absent key.
        m_size = size == kUndefined ? 0 : size;
        m_creationDate = params->getDate("CreationDate");
        m_modificationDate = params->getDate("ModDate");
    }
}

bool PdfFileSpecificationData::hasData() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_dataStream || m_loaded;
}

const std::string& PdfFileSpecificationData::data() const {
    std::lock_guard<std::mutex> guard(m_lock);
    // Data that is already loaded or was set is returned as kept; with no stream, or a stream
    // without a dictionary, the result is the empty m_data.
    if (m_loaded || !m_dataStream || !m_dataStream->dictionary()) return m_data;
    const PdfStream& stream = *m_dataStream;
    const PdfDictionary& dictionary = *stream.dictionary();
    std::string bytes(stream.rawData());
    if (stream.encryption() && !bytes.empty()) {
        // A stream with its own /Type is decrypted by the stream itself; otherwise a temporary
        // dictionary is built for the decryption call, and the stream's own dictionary is left
        // unchanged.
        if (dictionary.contains("Type")) {
            bytes = stream.decryptedData();
        } else {
            // The security handler picks the embedded-file method (/EFF, ISO 32000-1 §7.6.5) by the
            // stream's /Type, which is optional for embedded files (§7.11.4); reached through /EF,
            // the stream is one whatever it says.
            PdfDictionary view;
            view.setName("Type", "EmbeddedFile");
            for (const char* key : {"Filter", "DecodeParms"})
                if (auto raw = dictionary.getRaw(key)) view.set(key, raw);
            bytes = stream.encryption()->decryptStreamData(view, bytes, stream.number(), stream.generation());
        }
    }
    PdfFilterChainResult decoded = applyFilterChain(dictionary, std::move(bytes), kMaxDataSize + 1);
    // On this throw m_loaded stays false and m_data is untouched, so every later call decodes
    // again and throws again.
    if (decoded.data.size() > kMaxDataSize) throw PdfException("The attachment is too large to be read");
    m_data = std::move(decoded.data);
    m_loaded = true;
    return m_data;
}

void PdfFileSpecificationData::setData(std::string data) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_data = std::move(data);
        m_loaded = true;
        // The stored size is clamped to INT32_MAX because /Size is written as a 32-bit integer.
        m_size = m_data.size() > size_t(INT32_MAX) ? INT32_MAX : int32_t(m_data.size());
        m_modificationDate = PdfUtils::nowAsDate();
    }
    // changed() is called after the guard is released, so writeDictionary can take m_lock again
    // without deadlocking.
    m_owner->changed();
}

void PdfFileSpecificationData::setCreationDate(double date) {
    // An unchanged value returns early, so neither the modification date moves nor a change is
    // reported.
    if (date == m_creationDate) return;
    m_creationDate = date;
    m_modificationDate = PdfUtils::nowAsDate();
    m_owner->changed();
}

// Unlike the other setters, this one leaves the creation date untouched and sets only the date it
// is given.
void PdfFileSpecificationData::setModificationDate(double date) {
    if (date == m_modificationDate) return;
    m_modificationDate = date;
    m_owner->changed();
}

void PdfFileSpecificationData::setMimeType(std::string mimeType) {
    if (mimeType == m_mimeType) return;
    m_mimeType = std::move(mimeType);
    m_modificationDate = PdfUtils::nowAsDate();
    m_owner->changed();
}

// ---- file specification ------------------------------------------------------------------------

PdfFileSpecification::PdfFileSpecification(PdfDocument* document) : m_document(document) {}

void PdfFileSpecification::read(const Ref<PdfDictionary>& dictionary) {
    m_dictionary = dictionary;
    if (!dictionary) return;
    try {
        // A dictionary without /Type (or with /Type /F) is taken as empty.
        std::string type = dictionary->getName("Type");
        if (type.empty() || type == "F") return;
        m_description = dictionary->getTextString("Desc");
        m_fileSystem = nameOrText(dictionary->get("FS"));
        // /UF is tried first, then /F and the platform-specific keys; the first one that holds a
        // string wins.
        m_fileName = firstTextString(*dictionary, {"UF", "F", "DOS", "Mac", "Unix"});
        if (auto ef = dictionary->getDictionary("EF")) {
            // Only the first key under /EF that holds a stream is read; any others are ignored.
            for (const char* key : {"F", "DOS", "Unix"}) {
                if (auto stream = ef->getStream(key)) {
                    m_data.read(stream);
                    break;
                }
            }
        }
        if (auto ci = dictionary->getDictionary("CI")) {
            int32_t index = ci->getInteger("Index", 0);
            // A /CI without a usable /Index gives 0, which is also the value for "no /CI".
            m_index = index == kUndefined ? 0 : index;
        }
        m_relationship = relationshipOf(dictionary->getName("AFRelationship"));
    } catch (const PdfAbortException&) {
        // Unreadable: listed with an empty name and no data.
        m_fileName.clear();
        // Fields read before the exception (description, file system) are kept; only the name and
        // the data are reset.
        m_data.read(nullptr);
    }
}

void PdfFileSpecification::setFileName(std::string utf8) {
    if (utf8 == m_fileName) return;
    m_fileName = std::move(utf8);
    m_data.m_modificationDate = PdfUtils::nowAsDate();
    changed();
}

void PdfFileSpecification::setDescription(std::string utf8) {
    if (utf8 == m_description) return;
    m_description = std::move(utf8);
    m_data.m_modificationDate = PdfUtils::nowAsDate();
    changed();
}

void PdfFileSpecification::setRelationship(PdfAssociatedFileRelationship relationship) {
    if (relationship == m_relationship) return;
    m_relationship = relationship;
    m_data.m_modificationDate = PdfUtils::nowAsDate();
    changed();
}

void PdfFileSpecification::changed() {
    // Only after makeDictionary has run; before that m_writtenTo is null and writeDictionary must
    // not run.
    if (m_writtenTo) writeDictionary();
    if (m_document) m_document->notifyChange(kAttachmentChange);
}

// m_dictionary is kept, so dictionary() still returns the last written one; m_writtenTo being null
// makes the next makeDictionary build new objects.
void PdfFileSpecification::detach() {
    m_document = nullptr;
    m_writtenTo = nullptr;
    m_data.m_ownStream = nullptr;
    m_ciDictionary = nullptr;
}

std::string PdfFileSpecification::relationshipName(PdfAssociatedFileRelationship relationship) {
    switch (relationship) {
    case PdfAssociatedFileRelationship::Data:
        return "Data";
    case PdfAssociatedFileRelationship::Alternative:
        return "Alternative";
    case PdfAssociatedFileRelationship::Supplement:
        return "Supplement";
    case PdfAssociatedFileRelationship::EncryptedPayload:
        return "EncryptedPayload";
    case PdfAssociatedFileRelationship::Unspecified:
        return "Unspecified";
    case PdfAssociatedFileRelationship::Source:
        break;
    }
    return "Source";
}

Ref<PdfDictionary> PdfFileSpecification::makeDictionary(PdfDocumentRepository& repository) {
    // A second call for the same repository hands back the existing dictionary, so repeated
    // registration adds no duplicate objects.
    if (m_writtenTo == &repository && m_dictionary) return m_dictionary;
    // writeDictionary copies m_data.m_data directly, not through data(); without this load, a
    // specification read from a file would be written with an empty stream. If this throws,
    // m_writtenTo stays unset.
    m_data.data(); // a specification read from a file brings its data along
    m_writtenTo = &repository;
    m_dictionary = makeRef<PdfDictionary>(&repository);
    repository.addObject(m_dictionary);
    writeDictionary();
    return m_dictionary;
}

// The entries a document stores for the specification (ISO 32000-1 Tables 44 and 45): empty texts
// and dates that are not set are left out.
void PdfFileSpecification::writeDictionary() {
    PdfDocumentRepository& repository = *m_writtenTo;
    PdfDictionary& spec = *m_dictionary;
    // The stream made on the first write is reused, so a name tree or annotation that refers to it
    // keeps seeing the current data.
    Ref<PdfStream> stream = m_data.m_ownStream;
    if (!stream) {
        stream = makeRef<PdfStream>(makeRef<PdfDictionary>(&repository), std::string());
        repository.addObject(stream);
        m_data.m_ownStream = stream;
    }
    PdfDictionary& file = *stream->dictionary();
    // The stream dictionary is rebuilt from scratch on each write, so entries that are no longer
    // set do not linger from an earlier write.
    file.clear();
    file.setName("Type", "EmbeddedFile");
    if (!m_data.m_mimeType.empty()) file.setName("Subtype", m_data.m_mimeType);
    auto params = makeRef<PdfDictionary>(&repository);
    if (m_data.m_size > 0) params->setInteger("Size", m_data.m_size);
    params->setDate("CreationDate", m_data.m_creationDate);
    params->setDate("ModDate", m_data.m_modificationDate);
    // /Params is attached only when at least one entry made it in.
    if (params->count() > 0) file.set("Params", params);
    {
        // m_data may be filled by data() on another thread, so both its length and its bytes are
        // read under the same lock.
        std::lock_guard<std::mutex> guard(m_data.m_lock);
        file.setInteger("Length", int32_t(std::min<size_t>(m_data.m_data.size(), INT32_MAX)));
        stream->setDecodedData(m_data.m_data);
    }

    // The specification dictionary is cleared in place rather than replaced, so every holder of
    // m_dictionary sees the new entries.
    spec.clear();
    spec.setName("Type", "Filespec");
    spec.setTextString("Desc", m_description);
    if (!m_fileSystem.empty()) spec.setName("FS", m_fileSystem);
    spec.setTextString("F", m_fileName);
    if (m_relationship != PdfAssociatedFileRelationship::Source)
        spec.setName("AFRelationship", relationshipName(m_relationship));
    auto ef = makeRef<PdfDictionary>(&repository);
    ef->setReference("F", stream->number(), stream->generation());
    spec.set("EF", ef);
    // /CI is written only for a positive index; its dictionary is created once and then only
    // rewritten.
    if (m_index > 0) {
        if (!m_ciDictionary) {
            m_ciDictionary = makeRef<PdfDictionary>(&repository);
            repository.addObject(m_ciDictionary);
        }
        m_ciDictionary->clear();
        m_ciDictionary->setInteger("Index", m_index);
        spec.setReference("CI", m_ciDictionary->number(), m_ciDictionary->generation());
    }
}

} // namespace pdf
