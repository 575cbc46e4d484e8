// One page of an engine document in the viewer's terms. Every capability of a page that the
// viewer uses is one method here (size, picture, links; text, annotations and form fields join
// them), and EngineDocumentSource forwards DocumentSource's page methods to it. Engine errors of
// a page stop here: a part that cannot be read is empty, only std::bad_alloc passes.
#pragma once

#include "viewer/base/DocumentSource.h"

namespace pdf {
class PdfDocument;
class PdfPage;
} // namespace pdf

namespace viewer {

class EnginePage {
public:
    EnginePage(pdf::PdfDocument& document, int index) : m_document(document), m_index(index) {}

    // Size in PDF units with the page's own rotation; empty when the page has no usable box.
    QSizeF size() const;
    QRectF cropBox() const;
    // Where the page's user space lies on its picture (see DocumentSource::pageGeometry).
    PageGeometry geometry(int viewRotation, double scale) const;
    int rotation() const;
    QImage render(const RenderRequest& request) const;
    std::vector<PageLink> links() const;
    // The markup annotations with contents, shown and not file attachments (EngineNotes.cpp).
    std::vector<PageNote> notes() const;
    void pack() const;

private:
    pdf::PdfPage* page() const;

    pdf::PdfDocument& m_document;
    int m_index;
};

} // namespace viewer
