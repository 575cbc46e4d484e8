/*
 * Adapts one engine pdf::PdfDocument to the viewer's DocumentSource interface, and instances are
 * made only through createEngineDocumentSource. Each query goes straight to the document or to
 * engine helpers for navigation, attachments and text. Several reads catch any exception and
 * answer with an empty size, rectangle or identifier, or with rotation 0. Drawing runs through
 * renderWithEngine, which hands the renderer's pixel buffer to a QImage without copying it. One
 * text search object is built on first use and kept, so successive findText calls share its state.
 */
#include "viewer/EngineDocumentSource.h"
#include "viewer/EngineNavigation.h"
#include "viewer/EngineText.h"

#include "pdf/base/PdfDocument.h"
#include "pdf/base/PdfDocumentRepository.h"
#include "pdf/graphics/PdfPageRenderer.h"
#include "pdf/model/PdfDocumentSaver.h"
#include "pdf/model/PdfPage.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace viewer {

namespace {

QImage renderWithEngine(pdf::PdfDocument& document, int index, double dpi, int rotation,
                        const DocumentSource::CancelCheck& cancelled);

class EngineDocumentSource : public DocumentSource {
public:
    // The provider goes to the engine's loader. m_fileName is set only after loading returns, so a
    // load that throws leaves it unchanged.
    void load(const QString& path, const PasswordProvider& passwords) override {
        m_document.loadFromFile(QFile::encodeName(path).toStdString(), passwords);
        m_fileName = QFileInfo(path).absoluteFilePath();
    }

    QString fileName() const override { return m_fileName; }
    int pageCount() const override { return m_document.pageCount(); }

    QSizeF pageSize(int index) const override {
        try {
            return pageSizeOf(index);
        } catch (...) {
            return {}; // a page whose boxes cannot be read is shown with the minimum size
        }
    }

    // Width and height are the crop box's extents times the user unit, swapped for rotation 90 or
    // 270. For example, a box of 0 0 612 792 with unit 1 and rotation 90 gives 792 by 612. A
    // missing page or a non-finite result gives an empty size.
    QSizeF pageSizeOf(int index) const {
        pdf::PdfPage* page = m_document.page(index);
        if (!page) return {};
        const pdf::PdfRectangle box = page->cropBox();
        double unit = page->userUnit();
        // The negated test also catches NaN, for which unit > 0 is false. Zero, negative and
        // infinite units become 1 as well.
        if (!(unit > 0) || !std::isfinite(unit)) unit = 1;
        // Abs keeps a box stored with swapped edges from giving a negative extent.
        double width = std::abs(double(box.right) - double(box.left)) * unit;
        double height = std::abs(double(box.top) - double(box.bottom)) * unit;
        if (!std::isfinite(width) || !std::isfinite(height)) return {};
        const int rotation = page->rotation();
        if (rotation == 90 || rotation == 270) std::swap(width, height);
        return {width, height};
    }

    QImage renderPage(int index, double dpi, int rotation, const CancelCheck& cancelled) override {
        return renderWithEngine(m_document, index, dpi, rotation, cancelled);
    }

    // Packing is best effort: a missing page or any exception leaves the page as it is.
    void packPage(int index) override {
        try {
            if (pdf::PdfPage* page = m_document.page(index)) page->pack();
        } catch (...) {
        }
    }

    QRectF pageCropBox(int index) const override {
        try {
            pdf::PdfPage* page = m_document.page(index);
            if (!page) return {};
            const pdf::PdfRectangle box = page->cropBox();
            // normalized() orders the corners, so swapped edges still give a positive width and
            // height.
            return QRectF(QPointF(box.left, box.bottom), QPointF(box.right, box.top)).normalized();
        } catch (...) {
            return {};
        }
    }
    int pageRotation(int index) const override {
        try {
            pdf::PdfPage* page = m_document.page(index);
            return page ? page->rotation() : 0;
        } catch (...) {
            return 0;
        }
    }

    std::vector<OutlineNode> outline() override { return engineOutline(m_document); }
    std::vector<PageLink> pageLinks(int index) override { return enginePageLinks(m_document, index); }
    std::vector<AttachmentEntry> attachments() override { return engineAttachments(m_document); }
    QByteArray attachmentData(int index) override { return engineAttachmentData(m_document, index); }
    QString writeAttachmentForOpening(int index) override {
        return engineAttachmentFileForOpening(m_document, index);
    }
    ViewTarget namedDestination(const QString& name) override {
        return engineNamedDestination(m_document, name);
    }
    QByteArray fileIdentifier() const override {
        try {
            return QByteArray::fromStdString(m_document.repository().firstFileId());
        } catch (...) {
            return {};
        }
    }

    TextFindResult findText(const QString& text, int startPage, const TextFindOptions& options,
                            const FindProgress& progress) override {
        {
            // Only creation is locked, so two concurrent first calls cannot both build the search
            // object; find itself runs outside the lock.
            std::lock_guard<std::mutex> lock(m_searchMutex);
            if (!m_search) m_search = std::make_unique<EngineTextSearch>(m_document);
        }
        return m_search->find(text, startPage, options, progress);
    }
    std::vector<std::vector<QRectF>> textMatchesOnPage(int page, const QString& text,
                                                       const TextFindOptions& options, int limit) override {
        return engineTextMatchesOnPage(m_document, page, text, options, limit);
    }
    bool canSave() const override { return m_document.isLoaded(); }
    bool isModified() const override { return m_document.isModified(); }
    void setPageRotation(int index, int degrees) override {
        if (pdf::PdfPage* page = m_document.page(index)) page->setRotation(degrees);
    }
    // The producer string and the progress callback travel in the save options. The path is
    // converted with the local file-name encoding, as in load.
    void save(const QString& path, const QString& producer,
              const std::function<void(int)>& progress) override {
        pdf::PdfSaveOptions options;
        options.producer = producer.toStdString();
        options.progress = progress;
        pdf::saveDocument(m_document, QFile::encodeName(path).toStdString(), options);
    }

private:
    // mutable so the const methods above can call into the document.
    mutable pdf::PdfDocument m_document;
    std::mutex m_searchMutex;
    std::unique_ptr<EngineTextSearch> m_search; // after the document: destroyed before it
    QString m_fileName;
};

QImage renderWithEngine(pdf::PdfDocument& document, int index, double dpi, int rotation,
                        const DocumentSource::CancelCheck& cancelled) {
    pdf::PdfRenderParameters params;
    params.dpi = dpi;
    params.rotation = rotation;
    params.cancelled = cancelled;
    pdf::PdfRenderResult result;
    try {
        // Any exception from the renderer becomes a null image, keeping renderPage from throwing.
        result = pdf::renderPage(document, index, params);
    } catch (...) {
        return {};
    }
    pdf::PdfBitmap& bitmap = result.bitmap;
    // A cancelled render, a null bitmap, a stride shorter than four bytes a pixel, or a buffer
    // smaller than stride times height gives a null image.
    if (result.cancelled || bitmap.isNull() || bitmap.stride < bitmap.width * 4 ||
        bitmap.pixels.size() < size_t(bitmap.stride) * size_t(bitmap.height))
        return {};
    // The image keeps the renderer's pixel buffer alive instead of copying it.
    auto* pixels = new std::vector<uint8_t>(std::move(bitmap.pixels));
    // Qt calls the cleanup function once no image shares the buffer any more, deleting the vector
    // that owns the pixels. The rows are read as premultiplied ARGB32.
    return QImage(
        pixels->data(), bitmap.width, bitmap.height, bitmap.stride, QImage::Format_ARGB32_Premultiplied,
        [](void* data) { delete static_cast<std::vector<uint8_t>*>(data); }, pixels);
}

} // namespace

std::unique_ptr<DocumentSource> createEngineDocumentSource() {
    return std::make_unique<EngineDocumentSource>();
}

} // namespace viewer
