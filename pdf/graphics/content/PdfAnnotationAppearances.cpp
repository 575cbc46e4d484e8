/*
 * Draws each annotation's normal appearance on a page through a content interpreter. For every
 * annotation that passes the caller's flag test and its optional-content check, it takes /AP /N as
 * a stream, or the /N sub-dictionary entry named by /AS. It then maps the form's /BBox,
 * transformed by its /Matrix, onto /Rect. The form is drawn from a fresh graphics state placed on
 * `initial`, and the state is saved before and restored after.
 */
#include "pdf/graphics/content/PdfAnnotationAppearances.h"

#include "pdf/graphics/content/PdfContentInterpreter.h"
#include "pdf/model/PdfPage.h"

namespace pdf {

void runAnnotationAppearances(PdfPage& page, PdfContentInterpreter& interpreter, const PdfMatrix& initial,
                              const std::function<bool(int flags)>& shown) {
    Ref<PdfArray> annots = page.annotations();
    if (!annots) return;
    for (size_t i = 0; i < annots->count(); ++i) {
        // Cancellation is checked before each annotation, so a long list stops early.
        if (interpreter.context().isCancelled()) return;
        Ref<PdfDictionary> annot = annots->getDictionary(i);
        if (!annot) continue;
        int flags = annot->getInteger("F", 0);
        // A flags value equal to kUndefined counts as no flags.
        if (flags == kUndefined) flags = 0;
        if (!shown(flags) || !interpreter.isVisible(annot->get("OC"))) continue;
        Ref<PdfDictionary> ap = annot->getDictionary("AP");
        if (!ap) continue;
        Ref<PdfStream> form = ap->getStream("N");
        // The object number goes to drawForm, which uses it (or the form's own number) to refuse
        // appearances that recurse into themselves.
        int32_t number = kUndefined;
        if (!form) {
            Ref<PdfDictionary> states = ap->getDictionary("N");
            std::string state = annot->getName("AS");
            // An appearance dictionary of states needs an /AS name to choose from; without one the
            // annotation is skipped.
            if (!states || state.empty()) continue;
            form = states->getStream(state);
            number = states->getReferenceNumber(state);
        } else {
            number = ap->getReferenceNumber("N");
        }
        if (!form) continue;
        PdfRectangle rect = annot->getRectangle("Rect").normalized();
        PdfRectangle bbox = form->dictionary()->getRectangle("BBox").normalized();
        if (rect.isEmpty() || bbox.isEmpty()) continue;
        // The box is the form's bounding box mapped through its /Matrix, which fit then moves onto
        // Rect.
        PdfRectangle t = form->dictionary()->getMatrix("Matrix").transformRect(bbox);
        if (t.width() <= 0 || t.height() <= 0) continue;
        // The box corner is moved to the origin, scaled to Rect and moved to Rect's corner: t =
        // [0, 0, 100, 50] onto Rect [200, 300, 250, 325] scales by 0.5 and sends (100, 50) to
        // (250, 325).
        PdfMatrix fit = PdfMatrix::translation(-t.left, -t.bottom) *
                        PdfMatrix::scaling(rect.width() / t.width(), rect.height() / t.height()) *
                        PdfMatrix::translation(rect.left, rect.bottom);
        interpreter.saveState();
        // The page's current state must not affect the appearance; restoreState brings it back
        // afterwards.
        interpreter.state() = PdfGraphicsState();
        interpreter.state().ctm = fit * initial;
        // runForm then prepends /Matrix to this CTM, so form space passes through Matrix, then
        // fit, then initial.
        interpreter.drawForm(form, number, page.resources());
        interpreter.restoreState();
    }
}

} // namespace pdf
