// The one way the program edits and saves a document, above every other engine layer: the
// interactive form with its appearance builders in place (a value change rebuilds the field's
// widgets), and saving with everything a save needs done first, once: annotations without an
// appearance given one when asked, the fonts that values and appearances were written with
// completed (subsets, widths, /ToUnicode), then the file written in the form asked for. Callers
// install no hooks and follow no order of calls.
#pragma once

#include "pdf/model/PdfDocumentSaver.h"

#include <memory>
#include <string>

namespace pdf {

class PdfDocument;
class PdfForm;

struct PdfEditorSaveOptions {
    // Annotations that have no normal appearance get the one the program draws for them.
    bool buildMissingAppearances = false;
    // How many were built (out).
    int* builtAppearances = nullptr;
};

class PdfDocumentEditor {
public:
    explicit PdfDocumentEditor(PdfDocument& document);
    ~PdfDocumentEditor();
    PdfDocumentEditor(const PdfDocumentEditor&) = delete;
    PdfDocumentEditor& operator=(const PdfDocumentEditor&) = delete;

    PdfDocument& document() const { return m_document; }
    // The document's interactive form, read on first use; its value changes rebuild appearances.
    PdfForm& form();
    bool hasFormLoaded() const { return m_form != nullptr; }
    // Forgets the form (after the document was reloaded or cleared).
    void resetForm();

    // Throws what the save throws (PdfSaveException says why a save was refused); nothing is
    // written then.
    PdfSaveResult save(const std::string& path, const PdfSaveOptions& options = {},
                       const PdfEditorSaveOptions& editing = {});
    PdfSaveResult save(PdfOutputStream& out, const PdfSaveOptions& options = {},
                       const PdfEditorSaveOptions& editing = {});

private:
    void prepare(const PdfEditorSaveOptions& editing);

    PdfDocument& m_document;
    std::unique_ptr<PdfForm> m_form;
};

} // namespace pdf
