#include "viewer/EngineDocumentSource.h"
#include "viewer/EngineNavigation.h"

#include "pdf/base/PdfDocument.h"
#include "pdf/base/PdfDocumentRepository.h"
#include "pdf/base/PdfSecurityHandler.h"
#include "pdf/graphics/PdfDocumentExport.h"
#include "pdf/graphics/PdfPageRenderer.h"
#include "pdf/graphics/PdfPrintJob.h"
#include "pdf/model/PdfPage.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace viewer {

namespace {

QImage renderWithEngine(pdf::PdfDocument& document, int index, double dpi, int rotation,
                        const DocumentSource::CancelCheck& cancelled);

pdf::PdfPrintSettings engineSettings(const PrintLayout& layout) {
    pdf::PdfPrintSettings s;
    s.sheetWidth = layout.sheetSize.width();
    s.sheetHeight = layout.sheetSize.height();
    s.marginLeft = layout.marginLeft;
    s.marginTop = layout.marginTop;
    s.marginRight = layout.marginRight;
    s.marginBottom = layout.marginBottom;
    s.scaleMode = layout.fitToPage ? pdf::PdfPrintScaleMode::Fit : pdf::PdfPrintScaleMode::Adjust;
    s.scalePercent = layout.scalePercent;
    s.centerHorizontally = layout.centerHorizontally;
    s.centerVertically = layout.centerVertically;
    s.orientation =
        layout.orientation == PrintLayout::Orientation::Portrait    ? pdf::PdfPrintOrientation::Portrait
        : layout.orientation == PrintLayout::Orientation::Landscape ? pdf::PdfPrintOrientation::Landscape
                                                                    : pdf::PdfPrintOrientation::Auto;
    s.viewRotation = layout.viewRotation;
    return s;
}

class EngineDocumentSource : public DocumentSource {
public:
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

    QSizeF pageSizeOf(int index) const {
        pdf::PdfPage* page = m_document.page(index);
        if (!page) return {};
        const pdf::PdfRectangle box = page->cropBox();
        double unit = page->userUnit();
        if (!(unit > 0) || !std::isfinite(unit)) unit = 1;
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
    bool allowsContentExtraction() const override {
        pdf::PdfSecurityHandler* security = m_document.securityHandler();
        return !security || security->allowContentExtraction();
    }
    bool allowsPrinting() const override {
        pdf::PdfSecurityHandler* security = m_document.securityHandler();
        return !security || security->allowPrinting();
    }
    bool exportPages(const PageExportRequest& request) override {
        pdf::PdfExportOptions options;
        options.zoomFactor = request.zoomFactor;
        options.rotation = pdf::PdfExportRotation(std::clamp(request.viewRotation, 0, 3));
        options.cancelled = request.cancelled;
        options.progress = request.progress;
        const std::string target = QFile::encodeName(request.target).toStdString();
        pdf::PdfExportResult result = request.format == PageExportRequest::Format::Tiff
                                          ? pdf::PdfDocumentExport::exportToTIFF(m_document, target, options)
                                          : pdf::PdfDocumentExport::exportToBitmaps(
                                                m_document, target, request.prefix.toStdString(), options);
        return !result.cancelled;
    }
    PrintSheet printSheet(int index, const PrintLayout& layout) const override {
        pdf::PdfPrintSheet s = pdf::printSheetFor(m_document, index, engineSettings(layout));
        PrintSheet sheet;
        sheet.sheetSize = QSizeF(s.width, s.height);
        sheet.landscape = s.landscape;
        sheet.page = QRectF(s.x, s.y, s.pageWidth, s.pageHeight);
        return sheet;
    }
    bool writePrintJob(const PrintJobRequest& request) override {
        pdf::PdfPrintSettings settings = engineSettings(request.layout);
        settings.pages = request.pages;
        settings.asImage = request.asImage;
        settings.dpi = request.dpi;
        settings.cancelled = request.cancelled;
        auto result =
            pdf::PdfPrintJob::writePdf(m_document, QFile::encodeName(request.path).toStdString(), settings);
        return !result.cancelled;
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

private:
    mutable pdf::PdfDocument m_document;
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
        result = pdf::renderPage(document, index, params);
    } catch (...) {
        return {};
    }
    pdf::PdfBitmap& bitmap = result.bitmap;
    if (result.cancelled || bitmap.isNull() || bitmap.stride < bitmap.width * 4 ||
        bitmap.pixels.size() < size_t(bitmap.stride) * size_t(bitmap.height))
        return {};
    // The image keeps the renderer's pixel buffer alive instead of copying it.
    auto* pixels = new std::vector<uint8_t>(std::move(bitmap.pixels));
    return QImage(
        pixels->data(), bitmap.width, bitmap.height, bitmap.stride, QImage::Format_ARGB32_Premultiplied,
        [](void* data) { delete static_cast<std::vector<uint8_t>*>(data); }, pixels);
}

} // namespace

std::unique_ptr<DocumentSource> createEngineDocumentSource() {
    return std::make_unique<EngineDocumentSource>();
}

} // namespace viewer
