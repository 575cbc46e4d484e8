#include "viewer/engine/EngineDocumentSource.h"
#include "viewer/base/DocumentError.h"
#include "viewer/engine/EngineNavigation.h"
#include "viewer/engine/EnginePage.h"

#include "pdf/base/PdfDocument.h"
#include "pdf/base/PdfDocumentRepository.h"
#include "pdf/base/PdfException.h"
#include "pdf/model/PdfDocumentSaver.h"
#include "pdf/model/PdfPage.h"

#include <QFile>
#include <QFileInfo>

namespace viewer {

namespace {

class EngineDocumentSource : public DocumentSource {
public:
    void load(const QString& path, const PasswordProvider& passwords) override {
        try {
            m_document.loadFromFile(QFile::encodeName(path).toStdString(), passwords);
        } catch (const pdf::PdfEncryptionException& error) {
            throw PasswordError(error.what());
        } catch (const pdf::PdfException& error) {
            throw DocumentError(error.what());
        }
        m_fileName = QFileInfo(path).absoluteFilePath();
    }

    QString fileName() const override { return m_fileName; }
    int pageCount() const override { return m_document.pageCount(); }

    QSizeF pageSize(int index) const override { return page(index).size(); }
    QImage renderPage(const RenderRequest& request) override {
        return page(request.pageIndex).render(request);
    }
    void packPage(int index) override { page(index).pack(); }
    QRectF pageCropBox(int index) const override { return page(index).cropBox(); }
    int pageRotation(int index) const override { return page(index).rotation(); }
    std::vector<PageLink> pageLinks(int index) override { return page(index).links(); }

    std::vector<OutlineNode> outline() override { return engineOutline(m_document); }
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
        } catch (const pdf::PdfException&) {
        } catch (const pdf::PdfAbortException&) {
        }
        return {};
    }

    bool canSave() const override { return m_document.isLoaded(); }
    bool isModified() const override { return m_document.isModified(); }
    void setPageRotation(int index, int degrees) override {
        if (pdf::PdfPage* page = m_document.page(index)) page->setRotation(degrees);
    }
    void save(const QString& path, const QString& producer,
              const std::function<void(int)>& progress) override {
        pdf::PdfSaveOptions options;
        options.producer = producer.toStdString();
        options.progress = progress;
        pdf::saveDocument(m_document, QFile::encodeName(path).toStdString(), options);
    }

private:
    EnginePage page(int index) const { return EnginePage(m_document, index); }

    mutable pdf::PdfDocument m_document;
    QString m_fileName;
};

} // namespace

std::unique_ptr<DocumentSource> createEngineDocumentSource() {
    return std::make_unique<EngineDocumentSource>();
}

} // namespace viewer
