// Appearances for annotations whose file carries none (ISO 32000-1 §12.5.5): note icons, squares
// and circles, carets, ink, the text markups, polygons, polylines and lines with their line
// endings and cloudy borders, written through PdfCommandConstructor into a new form XObject.
#pragma once

#include "pdf/base/PdfGeometry.h"
#include "pdf/base/PdfObjects.h"

namespace pdf {

class PdfDocument;
class PdfDocumentRepository;
struct PdfMarkupAnnotation;

struct PdfBuiltAppearance {
    Ref<PdfStream> form; // null when the kind has no builder
    // The rectangle the form is drawn into: the annotation's, or the one a path builder computed
    // (which replaces /Rect when the appearance is stored).
    PdfRectangle rect;
};

// Builds the normal appearance of the annotation. Objects the form refers to (patterns, groups)
// are added to the repository when one is given, else kept inline.
PdfBuiltAppearance buildAnnotationAppearance(const PdfMarkupAnnotation& annotation,
                                             PdfDocumentRepository* repository = nullptr);

// For every annotation of the document that has no normal appearance and a builder: builds one
// and stores it as /AP /N (a path annotation's /Rect becomes the built box). Returns how many.
int buildMissingAppearances(PdfDocument& document);

} // namespace pdf
