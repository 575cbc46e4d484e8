#include "pdf/base/filters/PdfFilter.h"

namespace pdf {

void registerStandardFilters(PdfFilterRegistry&) {}

} // namespace pdf
