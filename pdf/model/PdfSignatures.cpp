/*
 * Collects the signature fields of a document's interactive form by walking the /AcroForm /Fields
 * tree depth first, joining partial names with dots and passing /FT down to kids that lack it.
 * embeddedSignatures first maps page object numbers to page indices and records the /Perms /DocMDP
 * reference, then gives each top-level field to Walker::walk. walk recurses through kids that are
 * fields and calls add on each terminal field of type Sig. add copies the signature dictionary's
 * entries and, when verify is set, checks the signature against the file's bytes and summarizes
 * what later revisions changed, so that certification permissions can be tested against those
 * changes.
 */
#include "pdf/model/PdfSignatures.h"

#include "pdf/base/PdfDocumentRepository.h"
#include "pdf/base/PdfException.h"
#include "pdf/model/PdfCatalog.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfPage.h"

#include <unordered_map>
#include <unordered_set>

namespace pdf {

namespace {

// Trees deeper than this are cut off; together with the visited set this bounds recursion on
// cyclic or very deep /Kids chains.
constexpr int kMaxFieldDepth = 64;

struct Walker {
    PdfDocument& document;
    bool verify;
    // Object number of the signature dictionary that /Perms /DocMDP references; kUndefined when
    // there is none or it is not indirect.
    int32_t certifyingNumber = kUndefined;
    // Page object number to 0-based page index, filled by embeddedSignatures before any walk.
    std::unordered_map<int32_t, int> pageOfObject;
    // A dictionary reached twice, through a cycle or a shared kid, is processed only the first
    // time.
    std::unordered_set<const PdfBase*> visited;
    std::vector<PdfEmbeddedSignature> out;

    void walk(const Ref<PdfDictionary>& field, const std::string& parentName,
              const std::string& inheritedType, int depth) {
        if (!field || depth > kMaxFieldDepth || !visited.insert(field.get()).second) return;
        std::string part = field->getTextString("T");
        // For example, parent "form.sig" with /T "a" gives "form.sig.a"; a kid without /T keeps
        // the parent's name; a top-level field uses its own /T.
        std::string name = parentName.empty() ? part : part.empty() ? parentName : parentName + "." + part;
        std::string type = field->getName("FT", inheritedType);
        auto kids = field->getArray("Kids");
        // Kids without /T are taken as this field's widgets, not as fields; one kid with /T is
        // enough to make every kid be walked as a field.
        bool hasFieldKids = false;
        if (kids)
            for (size_t i = 0; i < kids->count(); ++i)
                if (auto kid = kids->getDictionary(i); kid && kid->contains("T")) hasFieldKids = true;
        if (hasFieldKids) {
            for (size_t i = 0; i < kids->count(); ++i)
                walk(kids->getDictionary(i), name, type, depth + 1);
            return;
        }
        // A terminal field: its /Kids, if any, are its widgets and are passed on so that the page
        // can be found from the first of them.
        if (type == "Sig") add(field, name, kids);
    }

    // What the revisions after the signed one changed: the objects they define, compared with
    // the versions of the signed revision (read through a repository over its bytes alone, with
    // the document's own security handler).
    void compareLaterRevisions(PdfEmbeddedSignature& s) {
        const auto& range = s.verification.byteRange;
        // Without a usable range, or when the signature covers the whole file, there is no later
        // revision and changedLater stays false.
        if (!range.fitsFile() || range.coversWholeFile) return;
        auto& repo = document.repository();
        const int64_t end = range.signedLength();
        // Set before reading, so that a signed revision that cannot be parsed still counts as
        // changed, with the reason in other.
        s.changedLater = true;
        try {
            PdfDocumentRepository earlier(repo.data().substr(0, size_t(end)));
            earlier.readHeader();
            earlier.readCrossReferences();
            if (repo.securityHandler()) earlier.setSecurityHandler(repo.securityHandler());
            std::vector<int32_t> numbers;
            // An object whose current definition starts at or past the end of the signed bytes, or
            // that has no file position (at < 0), is compared.
            for (int32_t n : repo.objectNumbers()) {
                auto [at, index] = repo.filePosition(n);
                if (at < 0 || at >= end) numbers.push_back(n);
            }
            s.laterChanges = summarizeChanges(
                numbers, [&](int32_t n) { return earlier.getObject(n); },
                [&](int32_t n) { return repo.getObject(n); }, repo.infoNumber());
        } catch (const PdfAbortException&) {
            s.laterChanges.other.push_back("the signed revision cannot be read");
        } catch (const PdfException&) {
            s.laterChanges.other.push_back("the signed revision cannot be read");
        }
    }

    // The page is found only when /P is an indirect reference to a known page object; a direct /P
    // or an unknown page gives -1.
    int pageOf(const Ref<PdfDictionary>& widget) {
        auto p = widget ? widget->getRaw("P") : nullptr;
        auto r = p ? p->asReference() : nullptr;
        if (!r) return -1;
        auto it = pageOfObject.find(r->number());
        return it == pageOfObject.end() ? -1 : it->second;
    }

    void add(const Ref<PdfDictionary>& field, const std::string& name, const Ref<PdfArray>& widgets) {
        PdfEmbeddedSignature s;
        s.fieldName = name;
        s.fieldNumber = field->number();
        // The first widget decides the page; a field without widget kids is used as its own
        // widget.
        s.pageIndex = pageOf(widgets && widgets->count() ? widgets->getDictionary(0) : field);
        // Only a /V dictionary makes the field signed; the other fields of s keep their defaults
        // otherwise.
        auto value = field->getDictionary("V");
        if (value) {
            s.isSigned = true;
            s.filter = value->getName("Filter");
            s.subFilter = value->getName("SubFilter");
            s.name = value->getTextString("Name");
            s.reason = value->getTextString("Reason");
            s.location = value->getTextString("Location");
            s.contactInfo = value->getTextString("ContactInfo");
            s.signedDate = PdfUtils::parseDate(value->getBytes("M"));
            if (verify) {
                s.verified = true;
                s.verification = verifySignature(document.repository().data(), value->get("ByteRange").get(),
                                                 value->getBytes("Contents"));
                compareLaterRevisions(s);
            }
            // The certifying signature is the one whose dictionary is the object /DocMDP
            // references.
            if (certifyingNumber != kUndefined && value->number() == certifyingNumber)
                s.certification = certificationPermissions(document);
            // A refusal is only computed for a certifying signature with later revisions;
            // otherwise forbiddenChange stays empty.
            if (s.certification && s.changedLater)
                s.forbiddenChange = certificationRefusal(s.certification, s.laterChanges);
        }
        out.push_back(std::move(s));
    }
};

} // namespace

std::vector<PdfEmbeddedSignature> embeddedSignatures(PdfDocument& document, bool verify) {
    Walker walker{document, verify, kUndefined, {}, {}, {}};
    auto* catalog = document.catalog();
    auto root = catalog ? catalog->dictionary() : nullptr;
    auto form = root ? root->getDictionary("AcroForm") : nullptr;
    auto fields = form ? form->getArray("Fields") : nullptr;
    if (!fields) return {};
    // The page map must be complete before walking, because add looks pages up as it goes.
    for (int i = 0; i < document.pageCount(); ++i)
        if (auto* page = document.page(i); page && page->objectNumber() != kUndefined)
            walker.pageOfObject.emplace(page->objectNumber(), i);
    if (auto perms = root->getDictionary("Perms"))
        if (auto docMdp = perms->getRaw("DocMDP"); docMdp && docMdp->asReference())
            walker.certifyingNumber = docMdp->number();
    for (size_t i = 0; i < fields->count(); ++i) {
        // An abort inside one top-level field drops only what that field had not yet added;
        // signatures already pushed to out stay.
        try {
            walker.walk(fields->getDictionary(i), {}, {}, 0);
        } catch (const PdfAbortException&) {
            // A field that cannot be read is left out.
        }
    }
    return std::move(walker.out);
}

} // namespace pdf
