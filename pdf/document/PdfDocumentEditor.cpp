/*
 * Ties the form and saving to one document. form() builds the interactive form on first use and
 * hands it out only after installFieldAppearances has run on it. Both save() overloads first run
 * prepare(): when asked, it builds missing annotation appearances and reports how many, and then
 * updates the fonts of the font provider. Only after that do they write the file or stream through
 * saveDocument. The editor holds a reference to the document, so the document must outlive it.
 */
#include "pdf/document/PdfDocumentEditor.h"

#include "pdf/fonts/PdfEditableFont.h"
#include "pdf/graphics/PdfAnnotationAppearanceBuilder.h"
#include "pdf/graphics/PdfFieldAppearance.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfInteractiveForm.h"

namespace pdf {

PdfDocumentEditor::PdfDocumentEditor(PdfDocument& document) : m_document(document) {}

PdfDocumentEditor::~PdfDocumentEditor() = default;

PdfForm& PdfDocumentEditor::form() {
    // The form is built once and reused until resetForm(), so installFieldAppearances runs once
    // for each form object.
    if (!m_form) {
        m_form = std::make_unique<PdfForm>(m_document);
        installFieldAppearances(*m_form);
    }
    return *m_form;
}

void PdfDocumentEditor::resetForm() {
    // Any reference to the old form is left dangling here, and the next form() reads the document
    // again.
    m_form.reset();
}

void PdfDocumentEditor::prepare(const PdfEditorSaveOptions& editing) {
    // An unloaded document gets no preparation, but save() still goes on to saveDocument.
    if (!m_document.isLoaded()) return;
    if (editing.buildMissingAppearances) {
        const int built = buildMissingAppearances(m_document);
        // The count is written only when appearances were actually built and a place to store it
        // was given.
        if (editing.builtAppearances) *editing.builtAppearances = built;
    }
    // Values and appearances written with installed fonts: their subsets, widths and /ToUnicode.
    PdfFontProvider::of(m_document).updateFonts();
}

PdfSaveResult PdfDocumentEditor::save(const std::string& path, const PdfSaveOptions& options,
                                      const PdfEditorSaveOptions& editing) {
    // Preparation must come before the write, because it changes the annotations and fonts that
    // the write then serialises.
    prepare(editing);
    return saveDocument(m_document, path, options);
}

PdfSaveResult PdfDocumentEditor::save(PdfOutputStream& out, const PdfSaveOptions& options,
                                      const PdfEditorSaveOptions& editing) {
    prepare(editing);
    return saveDocument(m_document, out, options);
}

} // namespace pdf
