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

constexpr int kMaxFieldDepth = 64;

struct Walker {
    PdfDocument& document;
    bool verify;
    std::unordered_map<int32_t, int> pageOfObject;
    std::unordered_set<const PdfBase*> visited;
    std::vector<PdfEmbeddedSignature> out;

    void walk(const Ref<PdfDictionary>& field, const std::string& parentName,
              const std::string& inheritedType, int depth) {
        if (!field || depth > kMaxFieldDepth || !visited.insert(field.get()).second) return;
        std::string part = field->getTextString("T");
        std::string name = parentName.empty() ? part : part.empty() ? parentName : parentName + "." + part;
        std::string type = field->getName("FT", inheritedType);
        auto kids = field->getArray("Kids");
        bool hasFieldKids = false;
        if (kids)
            for (size_t i = 0; i < kids->count(); ++i)
                if (auto kid = kids->getDictionary(i); kid && kid->contains("T")) hasFieldKids = true;
        if (hasFieldKids) {
            for (size_t i = 0; i < kids->count(); ++i)
                walk(kids->getDictionary(i), name, type, depth + 1);
            return;
        }
        if (type == "Sig") add(field, name, kids);
    }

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
        s.pageIndex = pageOf(widgets && widgets->count() ? widgets->getDictionary(0) : field);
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
            }
        }
        out.push_back(std::move(s));
    }
};

} // namespace

std::vector<PdfEmbeddedSignature> embeddedSignatures(PdfDocument& document, bool verify) {
    Walker walker{document, verify, {}, {}, {}};
    auto* catalog = document.catalog();
    auto root = catalog ? catalog->dictionary() : nullptr;
    auto form = root ? root->getDictionary("AcroForm") : nullptr;
    auto fields = form ? form->getArray("Fields") : nullptr;
    if (!fields) return {};
    for (int i = 0; i < document.pageCount(); ++i)
        if (auto* page = document.page(i); page && page->objectNumber() != kUndefined)
            walker.pageOfObject.emplace(page->objectNumber(), i);
    for (size_t i = 0; i < fields->count(); ++i) {
        try {
            walker.walk(fields->getDictionary(i), {}, {}, 0);
        } catch (const PdfAbortException&) {
            // A field that cannot be read is left out.
        }
    }
    return std::move(walker.out);
}

} // namespace pdf
