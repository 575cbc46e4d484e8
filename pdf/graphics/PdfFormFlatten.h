// Flattening form fields: each widget's appearance becomes part of its page's content and the
// field leaves the form, so the values stay visible but can no longer be edited.
#pragma once

#include <vector>

namespace pdf {

class PdfForm;
class PdfFormField;

struct PdfFlattenResult {
    int fieldsRemoved = 0;  // fields taken out of the tree (their descendants not counted)
    int widgetsDrawn = 0;   // appearances drawn into page content
    int widgetsRemoved = 0; // widget annotations taken off their pages (drawn or not)
};

// Flattens the fields and their descendants. A widget that is hidden, has an empty rectangle or
// no appearance (after building one) leaves its page without being drawn. A push button with a
// down appearance is drawn with that one. When the form asks viewers to rebuild appearances
// (/NeedAppearances), the fields' appearances are rebuilt from their values first. Fields given twice, or
// inside another given field, are flattened once.
PdfFlattenResult flattenFields(PdfForm& form, const std::vector<PdfFormField*>& fields);
// Every top-level field except signature fields (and nodes holding only signature fields).
PdfFlattenResult flattenForm(PdfForm& form);

} // namespace pdf
