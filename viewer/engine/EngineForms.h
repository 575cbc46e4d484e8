// The document's interactive form in the viewer's terms: the widgets of a page with what their
// editors need, value changes from the page view (each rebuilding the field's appearances), and
// the form-data commands of the viewer window.
#pragma once

#include "viewer/base/FormWidget.h"

#include <QString>

#include <memory>
#include <vector>

namespace pdf {
class PdfDocument;
class PdfDocumentEditor;
class PdfForm;
class PdfFormField;
} // namespace pdf

namespace viewer {

class EngineForm {
public:
    // The form is the editor's, which rebuilds appearances as values change.
    explicit EngineForm(pdf::PdfDocumentEditor& editor);
    ~EngineForm();

    std::vector<FormWidget> pageWidgets(int pageIndex);
    bool fillingAllowed();
    bool setText(int field, const QString& text);
    bool toggle(int field, int widget);
    bool setSelection(int field, int topIndex, const std::vector<int>& selected);
    std::vector<int> pages(int field);

    bool hasDataFields();
    // Throw DocumentError with the message for the user.
    void exportData(const QString& path, const QString& format = {});
    void importData(const QString& path);
    void reset();

private:
    pdf::PdfForm& form();
    pdf::PdfFormField* field(int index);
    bool editable(const pdf::PdfFormField& field);

    pdf::PdfDocumentEditor& m_editor;
    pdf::PdfDocument& m_document;
};

} // namespace viewer
