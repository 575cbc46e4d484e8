/*
 * Reads the entries that every annotation of a page has, and answers whether an annotation is
 * drawn and which appearance stream to draw.
 */
#include "pdf/model/PdfAnnotation.h"

#include "pdf/model/PdfPage.h"

namespace pdf {

bool PdfAnnotation::isShown(bool printing) const {
    // Hidden wins over the other flags.
    if (hasFlag(Hidden)) return false;
    // For example, flags 4 (Print) is shown in both cases, while 36 (Print and NoView) is printed
    // but not shown on screen.
    return printing ? hasFlag(Print) : !hasFlag(NoView);
}

Ref<PdfStream> PdfAnnotation::normalAppearance(int32_t* number) const {
    // Reset first so that the caller never sees a stale number on a null return.
    if (number) *number = kUndefined;
    if (!appearance) return nullptr;
    if (Ref<PdfStream> form = appearance->getStream("N")) {
        if (number) *number = appearance->getReferenceNumber("N");
        return form;
    }
    // Appearances by state (check boxes, radio buttons): the one /AS names.
    Ref<PdfDictionary> states = appearance->getDictionary("N");
    // Without /AS no state can be chosen.
    if (!states || appearanceState.empty()) return nullptr;
    Ref<PdfStream> form = states->getStream(appearanceState);
    if (form && number) *number = states->getReferenceNumber(appearanceState);
    return form;
}

bool PdfAnnotation::readCommon(const Ref<PdfDictionary>& annotation) {
    if (!annotation) return false;
    dictionary = annotation;
    objectNumber = annotation->number();
    subtype = annotation->getName("Subtype");
    rect = annotation->getRectangle("Rect");
    int32_t f = annotation->getInteger("F", 0);
    // An undefined /F counts as no flags.
    flags = f == kUndefined ? 0 : uint32_t(f);
    appearance = annotation->getDictionary("AP");
    appearanceState = annotation->getName("AS");
    return true;
}

std::vector<PdfAnnotation> PdfAnnotation::readPage(PdfPage& page) {
    std::vector<PdfAnnotation> result;
    Ref<PdfArray> annots = page.annotations();
    if (!annots) return result;
    for (size_t i = 0; i < annots->count(); ++i) {
        PdfAnnotation annotation;
        // Entries that are not dictionaries are dropped, so result indices can differ from /Annots
        // indices.
        if (annotation.readCommon(annots->getDictionary(i))) result.push_back(std::move(annotation));
    }
    return result;
}

} // namespace pdf
