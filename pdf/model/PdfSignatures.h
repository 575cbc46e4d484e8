// The signatures a loaded document carries: every signature field of its interactive form, with
// what the signature dictionary says and, when asked, whether the signature checks out against
// the file's bytes.
#pragma once

#include "pdf/base/PdfSignatureCheck.h"
#include "pdf/base/PdfUtils.h"
#include "pdf/model/PdfRevisionChanges.h"

#include <string>
#include <vector>

namespace pdf {

class PdfDocument;

struct PdfEmbeddedSignature {
    std::string fieldName; // the full name, parts joined by "."
    int32_t fieldNumber = kUndefined;
    int pageIndex = -1;    // the widget's page; -1 when it is on none
    bool isSigned = false; // the field has a signature dictionary
    std::string filter, subFilter, name, reason, location, contactInfo;
    double signedDate = kNoDate; // the dictionary's /M
    bool verified = false;       // verification was run
    PdfSignatureVerification verification;
    // The revisions after the signed one changed the document (verification only): how.
    bool changedLater = false;
    PdfChangeSummary laterChanges;
    // This signature certifies the document (/Perms /DocMDP): its permissions (1-3), else 0; and
    // why the later changes break them (empty when they do not).
    int certification = 0;
    std::string forbiddenChange;
};

// In the order of the form's fields. Never throws for malformed signatures: what is wrong with one
// is in its verification.
std::vector<PdfEmbeddedSignature> embeddedSignatures(PdfDocument& document, bool verify = true);

} // namespace pdf
