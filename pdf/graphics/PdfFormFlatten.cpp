/*
 * Flattening draws each widget's shown appearance into its page's content as a Form XObject and
 * then takes the field out of the form. flattenFields first reduces the given fields to roots by
 * dropping nulls, duplicates and fields nested inside another given field. When the form has
 * /NeedAppearances it rebuilds their appearances, then groups every widget by page so that
 * flattenPage rewrites each page only once. flattenPage removes the widgets from /Annots, fits
 * each appearance onto its widget rectangle, names it in the page's /XObject and wraps the old
 * content in q ... Q ahead of the drawings. The fields leave the tree only after every page is
 * drawn, because the gathered pointers refer into them until then.
 */
#include "pdf/graphics/PdfFormFlatten.h"

#include "pdf/base/PdfDocumentRepository.h"
#include "pdf/graphics/PdfFieldAppearance.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfInteractiveForm.h"
#include "pdf/model/PdfPage.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace pdf {

namespace {

// Keeps the field next to its widget: the field's type picks which stream is drawn, and the field
// is rebuilt when the widget has no appearance.
struct Gathered {
    PdfFormField* field;
    PdfFormWidget* widget;
};

// Walks the field and all its descendants; a widget with a negative pageIndex has no page and goes
// to offPage instead of byPage.
void gather(PdfFormField& field, std::map<int, std::vector<Gathered>>& byPage,
            std::vector<Gathered>& offPage) {
    for (auto& w : field.widgets)
        (w.pageIndex >= 0 ? byPage[w.pageIndex] : offPage).push_back({&field, &w});
    for (auto* kid : field.kids)
        gather(*kid, byPage, offPage);
}

// Rebuilds the appearances of the field's widgets and its descendants' (buttons keep theirs).
void rebuild(PdfForm& form, PdfFormField& field) {
    // A field without widgets has nothing to build, and signature fields are never rebuilt;
    // descendants are still visited either way.
    if (!field.widgets.empty() && field.type != PdfFormFieldType::Signature)
        buildFieldAppearance(form, field);
    for (auto* kid : field.kids)
        rebuild(form, *kid);
}

// A non-signature node without kids returns false, so an empty intermediate node counts as
// flattenable. For example, a node with kids {signature, text} also gives false.
bool holdsOnlySignatures(const PdfFormField& field) {
    if (field.type == PdfFormFieldType::Signature) return true;
    if (field.kids.empty()) return false;
    for (auto* kid : field.kids)
        if (!holdsOnlySignatures(*kid)) return false;
    return true;
}

// The stream the widget shows: for a push button its down appearance when it has one.
Ref<PdfStream> appearanceOf(const PdfFormField& field, const PdfFormWidget& widget, int32_t& number) {
    // number receives the stream's indirect object number, or stays kUndefined when the stream is
    // direct; flattenPage then adds it to the repository itself.
    number = kUndefined;
    const auto& a = widget.annotation;
    if (field.type == PdfFormFieldType::PushButton && a.appearance) {
        if (Ref<PdfStream> down = a.appearance->getStream("D")) {
            number = a.appearance->getReferenceNumber("D");
            return down;
        }
        // When /D is a dictionary of states, only the stream for the widget's current /AS is
        // taken; an empty /AS falls through to the normal appearance.
        if (Ref<PdfDictionary> states = a.appearance->getDictionary("D");
            states && !a.appearanceState.empty())
            if (Ref<PdfStream> down = states->getStream(a.appearanceState)) {
                number = states->getReferenceNumber(a.appearanceState);
                return down;
            }
    }
    return a.normalAppearance(&number);
}

std::string num(double v) {
    return appearanceNumber(v);
}

// The page's own resources (a copy of the inherited ones when it has none) and their /XObject.
Ref<PdfDictionary> pageXObjects(PdfDocument& document, PdfPage& page) {
    // When the page has no resources of its own, the inherited entries are set on a new dictionary
    // of this page, so the names its content already uses still resolve next to the added
    // XObjects.
    auto& repo = document.repository();
    auto pageDict = page.dictionary();
    Ref<PdfDictionary> resources = pageDict->getDictionary("Resources");
    if (!resources) {
        resources = makeRef<PdfDictionary>(&repo);
        if (Ref<PdfDictionary> inherited = page.resourcesDictionary())
            for (const auto& entry : inherited->entries())
                resources->set(entry.first, entry.second);
        pageDict->set("Resources", resources);
    }
    Ref<PdfDictionary> objects = resources->getDictionary("XObject");
    if (!objects) {
        objects = makeRef<PdfDictionary>(&repo);
        resources->set("XObject", objects);
    }
    return objects;
}

// Takes the widgets off the page and draws the shown ones into its content.
void flattenPage(PdfForm& form, PdfPage& page, const std::vector<Gathered>& widgets,
                 PdfFlattenResult& result) {
    auto& document = form.document();
    auto& repo = document.repository();
    // The page's recursive mutex is held for the whole rewrite of /Annots, /Resources and
    // /Contents.
    std::lock_guard<std::recursive_mutex> lock(page.lock());
    auto pageDict = page.dictionary();
    Ref<PdfArray> annots = pageDict->getArray("Annots");
    std::string drawn;
    Ref<PdfDictionary> objects;
    int nextName = 1;
    for (const auto& g : widgets) {
        const PdfDictionary* dict = g.widget->annotation.dictionary.get();
        if (annots) {
            // Going backwards keeps the indices that are still unvisited valid after a removal.
            // Matching is by dictionary identity, so every entry for the widget goes, and it goes
            // before the visibility checks, so hidden or empty widgets also leave the page.
            for (size_t i = annots->count(); i-- > 0;) {
                Ref<PdfDictionary> entry = annots->getDictionary(i);
                if (entry && entry.get() == dict) {
                    annots->remove(i);
                    ++result.widgetsRemoved;
                }
            }
        }
        const auto& a = g.widget->annotation;
        PdfRectangle rect = a.rect.normalized();
        // Written as !(x > 0) so that NaN sizes are rejected too.
        if (a.hasFlag(PdfAnnotation::Hidden) || !(rect.width() > 0) || !(rect.height() > 0)) continue;
        int32_t number = kUndefined;
        Ref<PdfStream> appearance = appearanceOf(*g.field, *g.widget, number);
        if (!appearance) {
            // The field's appearances are built from its value, and the lookup is repeated on the
            // new streams.
            buildFieldAppearance(form, *g.field);
            appearance = appearanceOf(*g.field, *g.widget, number);
        }
        if (!appearance) continue;
        // The appearance's box, turned by its matrix, is fitted onto the rectangle.
        PdfRectangle bbox = appearance->dictionary()->getRectangle("BBox").normalized();
        if (bbox.isEmpty()) continue;
        // Do applies the form's /Matrix to its BBox first, so the box it ends up as is what must
        // be fitted.
        PdfRectangle t = appearance->dictionary()->getMatrix("Matrix").transformRect(bbox);
        if (!(t.width() > 0) || !(t.height() > 0)) continue;
        // For example, with a BBox of 0 0 50 10, an identity /Matrix and a rectangle from (50,700)
        // to (150,720), the result is a = d = 2, e = 50 and f = 700.
        PdfMatrix fit = PdfMatrix::translation(-t.left, -t.bottom) *
                        PdfMatrix::scaling(rect.width() / t.width(), rect.height() / t.height()) *
                        PdfMatrix::translation(rect.left, rect.bottom);
        // A tiny transformed box can make the scale infinite, and such a matrix would write
        // invalid numbers into the content.
        if (!std::isfinite(fit.a) || !std::isfinite(fit.d) || !std::isfinite(fit.e) || !std::isfinite(fit.f))
            continue;
        // A direct stream is made an indirect object so that /XObject can refer to it by number.
        if (number == kUndefined) number = repo.addObject(appearance);
        if (!objects) objects = pageXObjects(document, page);
        std::string name;
        // The counter runs across the whole page and skips names already in /XObject: if
        // FlatField1 exists, the next name tried is FlatField2.
        do {
            name = "FlatField" + std::to_string(nextName++);
        } while (objects->contains(name));
        objects->setReference(name, number);
        drawn += "q " + num(fit.a) + " " + num(fit.b) + " " + num(fit.c) + " " + num(fit.d) + " " +
                 num(fit.e) + " " + num(fit.f) + " cm /" + name + " Do Q\n";
        ++result.widgetsDrawn;
    }
    // An /Annots array emptied by the removals is dropped from the page.
    if (annots && annots->count() == 0) pageDict->remove("Annots");
    if (drawn.empty()) {
        page.pack();
        return;
    }
    // The old content, wrapped in q ... Q, is kept as it is; the drawings follow it.
    auto contents = makeRef<PdfArray>();
    contents->setResolver(&repo);
    auto head = makeRef<PdfStream>(makeRef<PdfDictionary>(&repo), std::string());
    head->setDecodedData("q\n");
    contents->addReference(repo.addObject(head));
    // getRaw keeps references as references: a reference to an array contributes that array's
    // referenced elements, and a reference to a stream is added as it is.
    if (Ref<PdfBase> raw = pageDict->getRaw("Contents")) {
        if (raw->asReference()) {
            Ref<PdfBase> value = pageDict->get("Contents");
            if (auto* array = value ? value->asArray() : nullptr) {
                for (size_t i = 0; i < array->count(); ++i)
                    if (array->raw(i) && array->raw(i)->asReference()) contents->add(array->raw(i));
            } else if (value && value->asStream()) {
                contents->add(raw);
            }
        } else if (auto* array = raw->asArray()) {
            for (size_t i = 0; i < array->count(); ++i)
                if (array->raw(i) && array->raw(i)->asReference()) contents->add(array->raw(i));
        } else if (raw->asStream()) {
            // A direct stream is added to the repository so the array can refer to it.
            contents->addReference(repo.addObject(raw));
        }
    }
    auto tail = makeRef<PdfStream>(makeRef<PdfDictionary>(&repo), std::string());
    tail->setDecodedData("\nQ\n" + drawn);
    contents->addReference(repo.addObject(tail));
    pageDict->set("Contents", contents);
    page.pack();
}

} // namespace

PdfFlattenResult flattenFields(PdfForm& form, const std::vector<PdfFormField*>& fields) {
    PdfFlattenResult result;
    // A field inside another given field goes with it.
    std::set<const PdfFormField*> given(fields.begin(), fields.end());
    std::vector<PdfFormField*> roots;
    for (auto* f : fields) {
        if (!f || std::find(roots.begin(), roots.end(), f) != roots.end()) continue;
        bool inside = false;
        for (auto* p = f->parent; p && !inside; p = p->parent)
            inside = given.count(p) != 0;
        if (!inside) roots.push_back(f);
    }
    auto& document = form.document();
    // A form that asks viewers to rebuild the appearances may come with stale or empty ones.
    bool stale = form.needAppearances();
    // Every page is rewritten once, with the widgets of all the fields on it.
    std::map<int, std::vector<Gathered>> byPage;
    std::vector<Gathered> offPage;
    for (auto* f : roots) {
        // Rebuilding happens before gathering, so the fresh appearances are the ones drawn.
        if (stale) rebuild(form, *f);
        gather(*f, byPage, offPage);
    }
    // An index for which the document has no page is skipped.
    for (auto& [index, widgets] : byPage)
        if (PdfPage* page = document.page(index)) flattenPage(form, *page, widgets, result);
    for (auto* f : roots) {
        // Only the roots are removed and counted; their descendants go with them.
        form.removeField(*f);
        ++result.fieldsRemoved;
    }
    return result;
}

PdfFlattenResult flattenForm(PdfForm& form) {
    std::vector<PdfFormField*> fields;
    for (auto* f : form.topLevel())
        if (!holdsOnlySignatures(*f)) fields.push_back(f);
    return flattenFields(form, fields);
}

} // namespace pdf
