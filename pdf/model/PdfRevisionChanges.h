// What changed between two versions of a document's objects, in the terms signatures care about:
// fields filled in, annotations added or changed, signatures added, the document information, and
// everything else. The appearance streams and fonts that a filled field, an annotation or a
// signature brings along count with it.
#pragma once

#include "pdf/base/PdfObjects.h"

#include <functional>
#include <string>
#include <vector>

namespace pdf {

class PdfDocument;

struct PdfChangeSummary {
    std::vector<std::string> fieldsFilled; // the fields' names (/T), in object order
    int annotations = 0;                   // annotations other than widgets, added or changed
    int signatures = 0;                    // signature fields and dictionaries added or changed
    bool information = false;              // the information dictionary or the metadata stream
    std::vector<std::string> other;        // what else changed, one short description each
    bool empty() const {
        return fieldsFilled.empty() && !annotations && !signatures && !information && other.empty();
    }
};

// Compares the objects listed: before(n) is the older version (null when the object is new),
// after(n) the newer one (null when it is gone). Objects whose written forms are equal did not
// change. infoNumber is the information dictionary's number.
PdfChangeSummary summarizeChanges(const std::vector<int32_t>& numbers,
                                  const std::function<Ref<PdfBase>(int32_t)>& before,
                                  const std::function<Ref<PdfBase>(int32_t)>& after, int32_t infoNumber);

// The permissions of the document's certifying signature (/Perms /DocMDP): 1 no changes, 2 filling
// in fields and signing, 3 that and annotations; 0 when the document is not certified.
int certificationPermissions(PdfDocument& document);

// Why the changes are not permitted under those permissions; empty when they are.
std::string certificationRefusal(int permissions, const PdfChangeSummary& changes);

} // namespace pdf
