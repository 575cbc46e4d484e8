/*
 * Implements a page whose inherited attributes are worked out before construction, and which
 * lazily builds its concatenated content data and its annotation array under its own recursive
 * lock. The rotation is kept as an atomic apart from the attributes, so that rotationChanged can
 * compare it with the value that was read. pack drops the lazily built data, and contentData and
 * annotations build it again on their next call.
 */
#include "pdf/model/PdfPageImpl.h"

#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfResourcesImpl.h"

namespace pdf {

PdfPageImpl::PdfPageImpl(PdfDocument* document, Ref<PdfDictionary> dictionary, int index,
                         Attributes attributes)
    : m_document(document), m_dictionary(std::move(dictionary)), m_index(index),
      m_attr(std::move(attributes)), m_rotation(m_attr.rotation) {}

void PdfPageImpl::setRotation(int degrees) {
    int angle = normaliseRotation(degrees);
    // exchange stores the new angle and returns the old one in a single step. The same angle sends
    // no notification: a page at 90 given 450 normalises to 90 and nothing happens.
    if (m_rotation.exchange(angle) == angle) return;
    if (m_document)
        m_document->notifyChange(unsigned(PdfDocumentChange::Modified) | unsigned(PdfDocumentChange::Layout));
}

PdfPageImpl::~PdfPageImpl() = default;

int PdfPageImpl::normaliseRotation(int64_t degrees) {
    // The double modulo maps negative values into 0..359: -90 gives -90, then 270, then 270. A
    // result that is not a multiple of 90, such as 100, becomes 0.
    int64_t r = ((degrees % 360) + 360) % 360;
    return r % 90 == 0 ? int(r) : 0;
}

PdfResources* PdfPageImpl::resources() const {
    return m_attr.resources.get();
}

Ref<PdfDictionary> PdfPageImpl::resourcesDictionary() const {
    return m_attr.resources ? m_attr.resources->dictionary() : nullptr;
}

std::vector<Ref<PdfStream>> PdfPageImpl::contentStreams() const {
    std::vector<Ref<PdfStream>> streams;
    auto raw = m_dictionary->getRaw("Contents");
    // A missing /Contents, or one that does not resolve, gives an empty list.
    if (!raw) return streams;
    Ref<PdfBase> value = resolveObject(raw, m_dictionary->resolver());
    if (!value) return streams;
    if (auto* s = value->asStream()) {
        streams.emplace_back(s);
    } else if (auto* a = value->asArray()) {
        for (size_t i = 0; i < a->count(); ++i) {
            // Only references to streams count; anything else in the array is skipped.
            if (!a->raw(i) || !a->raw(i)->asReference()) continue;
            auto element = a->get(i);
            if (element && element->asStream()) streams.emplace_back(element->asStream());
        }
    }
    return streams;
}

std::string PdfPageImpl::contentData() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Built once and cached until pack(). The space after each stream keeps tokens at the end of
    // one stream from merging with the start of the next.
    if (!m_content) {
        std::string data;
        for (auto& s : contentStreams()) {
            data += s->decodedData();
            data.push_back(' ');
        }
        m_content = std::move(data);
    }
    return *m_content;
}

Ref<PdfArray> PdfPageImpl::annotations() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The optional caches a null Ref too, so a page without /Annots is not looked up again until
    // pack().
    if (!m_annotations) m_annotations = m_dictionary->getArray("Annots");
    return *m_annotations;
}

void PdfPageImpl::pack() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Only what the page built itself is dropped; objects of the document (attachments,
    // annotation dictionaries shared with other pages) stay in the repository.
    m_content.reset();
    m_annotations.reset();
    // Shared resources are kept by other users; only a page's own copy releases its lookups.
    if (m_attr.resources && m_attr.resources.use_count() <= 2) m_attr.resources->pack();
}

bool PdfPageImpl::holdsData() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_content.has_value() || m_annotations.has_value();
}

} // namespace pdf
