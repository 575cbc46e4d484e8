// Running the normal appearances of a page's annotations (ISO 32000-1 §12.5.5) through an
// interpreter: the painter and the text recogniser share the choice of appearance and its placement.
#pragma once

#include "pdf/base/PdfGeometry.h"

#include <functional>

namespace pdf {

class PdfContentInterpreter;
class PdfPage;

// Each annotation whose flags (/F) `shown` accepts has its normal appearance (or the one its /AS
// state names) fitted to its rectangle and run from `initial`. Stops when the interpreter is
// cancelled.
void runAnnotationAppearances(PdfPage& page, PdfContentInterpreter& interpreter, const PdfMatrix& initial,
                              const std::function<bool(int flags)>& shown);

} // namespace pdf
