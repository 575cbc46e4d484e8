/*
 * Implements DocumentSource on the PDF engine. load opens the file and builds an editor and a form
 * on top of it, and records the document's security as the baseline. Drawing, searching, exporting
 * and printing hold m_changeLock shared; form edits and save hold it exclusively, so a page is
 * never read while its dictionaries are rewritten. Security and signature options are kept here
 * and applied only when save runs.
 */
#include "viewer/engine/EngineDocumentSource.h"
#include "viewer/base/DocumentError.h"
#include "viewer/engine/EngineCertificates.h"
#include "viewer/engine/EngineForms.h"
#include "viewer/engine/EngineNavigation.h"
#include "viewer/engine/EnginePage.h"
#include "viewer/engine/EngineSelection.h"
#include "viewer/engine/EngineText.h"

#include "pdf/base/PdfDocumentRepository.h"
#include "pdf/base/PdfException.h"
#include "pdf/base/PdfSecurityHandler.h"
#include "pdf/base/crypto/PdfCrypto.h"
#include "pdf/document/PdfDocumentEditor.h"
#include "pdf/graphics/PdfDocumentExport.h"
#include "pdf/graphics/PdfPrintJob.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfPage.h"

#include <QFile>
#include <QFileInfo>

#include <memory>
#include <mutex>
#include <shared_mutex>

namespace viewer {

namespace {

// Copies the layout field by field; any orientation other than Portrait or Landscape becomes Auto.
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

// Why a save was refused, in the window's words.
const char* saveRefusalText(pdf::PdfSaveProblem problem) {
    // A problem value not listed falls through to the general text after the switch.
    switch (problem) {
    case pdf::PdfSaveProblem::SignedDocument:
        return "文档已签名，完整保存会删除签名。";
    case pdf::PdfSaveProblem::SecurityNeedsCompleteSave:
        return "已签名的文档以追加修订的方式保存，不能同时更改安全设置。";
    case pdf::PdfSaveProblem::SignedDocumentDamaged:
        return "文档已签名，但其交叉引用数据已损坏，无法追加修订；完整保存会删除签名。";
    case pdf::PdfSaveProblem::ChangeNotPermitted:
        return "文档的认证签名不允许此更改。";
    case pdf::PdfSaveProblem::PagesWouldBeLost:
        return "保存会丢失页面，文档未保存。";
    case pdf::PdfSaveProblem::NoSuchSignatureField:
        return "文档中没有该签名域。";
    case pdf::PdfSaveProblem::SignatureFieldSigned:
        return "该签名域已经签名。";
    }
    return "文档未保存。";
}

class EngineDocumentSource : public DocumentSource {
public:
    void load(const QString& path, const PasswordProvider& passwords) override {
        try {
            m_document.loadFromFile(QFile::encodeName(path).toStdString(), passwords);
        } catch (const pdf::PdfEncryptionException& error) {
            // The encryption case is listed first so that password failures keep their own error
            // type for the caller.
            throw PasswordError(error.what());
        } catch (const pdf::PdfException& error) {
            throw DocumentError(error.what());
        }
        // The form refers to the old editor, so it is destroyed before the editor is replaced.
        m_form.reset();
        m_editor = std::make_unique<pdf::PdfDocumentEditor>(m_document);
        m_form = std::make_unique<EngineForm>(*m_editor);
        m_fileName = QFileInfo(path).absoluteFilePath();
        // The options start as the document is: its security kept, no signing.
        m_loadedSecurity = {};
        // Without a security handler the baseline stays the default: security off, all
        // permissions.
        if (pdf::PdfSecurityHandler* security = m_document.securityHandler()) {
            m_loadedSecurity.enabled = true;
            switch (security->algorithmType()) {
            case pdf::PdfEncryptionAlgorithmType::RC40Bit:
                m_loadedSecurity.algorithm = EncryptionAlgorithm::RC4_40Bit;
                break;
            case pdf::PdfEncryptionAlgorithmType::RC128Bit:
                m_loadedSecurity.algorithm = EncryptionAlgorithm::RC4_128Bit;
                break;
            case pdf::PdfEncryptionAlgorithmType::AES:
                // A key length of 32 bytes (256 bits) or more means AES-256; a 16-byte key means
                // AES-128.
                m_loadedSecurity.algorithm =
                    security->keyLength() >= 32 ? EncryptionAlgorithm::AES_256 : EncryptionAlgorithm::AES_128;
                break;
            }
            m_loadedSecurity.permissions = Permissions(security->documentPermissions());
        }
        // The current options start equal to the baseline, so a save with no changes leaves the
        // document's security alone.
        m_security = m_loadedSecurity;
        m_signature = {};
    }

    QString fileName() const override { return m_fileName; }
    int pageCount() const override { return m_document.pageCount(); }

    QSizeF pageSize(int index) const override { return page(index).size(); }
    QImage renderPage(const RenderRequest& request) override {
        // Shared lock: many pages can be drawn at once, but never during a form change or a save.
        std::shared_lock<std::shared_mutex> reading(m_changeLock);
        return page(request.pageIndex).render(request);
    }
    void packPage(int index) override { page(index).pack(); }
    QRectF pageCropBox(int index) const override { return page(index).cropBox(); }
    int pageRotation(int index) const override { return page(index).rotation(); }
    PageGeometry pageGeometry(int index, int viewRotation, double scale) const override {
        return page(index).geometry(viewRotation, scale);
    }
    std::vector<PageLink> pageLinks(int index) override { return page(index).links(); }
    std::vector<PageNote> pageNotes(int index) override {
        std::shared_lock<std::shared_mutex> reading(m_changeLock);
        return page(index).notes();
    }

    std::vector<OutlineNode> outline() override { return engineOutline(m_document); }
    std::vector<AttachmentEntry> attachments() override { return engineAttachments(m_document); }
    std::vector<PageAttachment> pageAttachments(int index) override {
        return engineAttachmentsOnPage(m_document, index);
    }
    QByteArray attachmentData(int index) override { return engineAttachmentData(m_document, index); }
    QString writeAttachmentForOpening(int index) override {
        return engineAttachmentFileForOpening(m_document, index);
    }
    int recoveredPageCount() const override {
        // Nonzero only when the engine had to rebuild the page tree, and then it is the number of
        // pages it found.
        return m_document.pageTreeRebuilt() ? m_document.pageCount() : 0;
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
        std::shared_lock<std::shared_mutex> reading(m_changeLock);
        pdf::PdfExportOptions options;
        options.zoomFactor = request.zoomFactor;
        // The view rotation is clamped into 0 to 3 before the cast, so -1 becomes 0 and 5 becomes
        // 3.
        options.rotation = pdf::PdfExportRotation(std::clamp(request.viewRotation, 0, 3));
        options.cancelled = request.cancelled;
        options.progress = request.progress;
        const std::string target = QFile::encodeName(request.target).toStdString();
        pdf::PdfExportResult result = request.format == PageExportRequest::Format::Tiff
                                          ? pdf::PdfDocumentExport::exportToTIFF(m_document, target, options)
                                          : pdf::PdfDocumentExport::exportToBitmaps(
                                                m_document, target, request.prefix.toStdString(), options);
        // True unless the export reports that it was cancelled.
        return !result.cancelled;
    }
    PrintSheet printSheet(int index, const PrintLayout& layout) const override {
        pdf::PdfPrintSheet s = pdf::printSheetFor(m_document, index, engineSettings(layout));
        PrintSheet sheet;
        sheet.sheetSize = QSizeF(s.width, s.height);
        sheet.landscape = s.landscape;
        // The page rectangle on the sheet is placed at the engine's x, y with the page's printed
        // width and height.
        sheet.page = QRectF(s.x, s.y, s.pageWidth, s.pageHeight);
        return sheet;
    }
    bool writePrintJob(const PrintJobRequest& request) override {
        std::shared_lock<std::shared_mutex> reading(m_changeLock);
        pdf::PdfPrintSettings settings = engineSettings(request.layout);
        settings.pages = request.pages;
        settings.asImage = request.asImage;
        settings.dpi = request.dpi;
        settings.cancelled = request.cancelled;
        settings.progress = request.progress;
        auto result =
            pdf::PdfPrintJob::writePdf(m_document, QFile::encodeName(request.path).toStdString(), settings);
        return !result.cancelled;
    }
    ViewTarget namedDestination(const QString& name) override {
        return engineNamedDestination(m_document, name);
    }
    bool canFindText() const override { return true; }
    ViewTarget findFirstText(const QString& text) override { return engineFindFirstText(m_document, text); }
    QByteArray fileIdentifier() const override {
        try {
            return QByteArray::fromStdString(m_document.repository().firstFileId());
        } catch (const pdf::PdfException&) {
        } catch (const pdf::PdfAbortException&) {
        }
        // A file whose identifier cannot be read gives an empty array.
        return {};
    }

    TextFindResult findText(const QString& text, int startPage, const TextFindOptions& options,
                            const FindProgress& progress) override {
        {
            // The search object is made lazily under its own mutex, so two first searches cannot
            // both create it.
            std::lock_guard<std::mutex> lock(m_searchMutex);
            if (!m_search) m_search = std::make_unique<EngineTextSearch>(m_document);
        }
        // Text is read from field appearances too: a search and a form change wait for each other.
        std::shared_lock<std::shared_mutex> reading(m_changeLock);
        // The search object keeps state between calls, and it was created for this document.
        return m_search->find(text, startPage, options, progress);
    }
    bool findAllText(const QString& text, const TextFindOptions& options, const FindProgress& progress,
                     const MatchFound& found) override {
        std::shared_lock<std::shared_mutex> reading(m_changeLock);
        return engineFindAllText(m_document, text, options, progress, found);
    }
    std::vector<std::vector<QRectF>> textMatchesOnPage(int page, const QString& text,
                                                       const TextFindOptions& options, int limit) override {
        std::shared_lock<std::shared_mutex> reading(m_changeLock);
        return engineTextMatchesOnPage(m_document, page, text, options, limit);
    }
    bool canSelectText() const override { return true; }
    TextPosition textPositionAt(int page, const QPointF& point) override {
        return engineTextPositionAt(m_document, page, point);
    }
    TextRange textUnitAt(const TextPosition& position, TextUnit unit) override {
        return engineTextUnitAt(m_document, position, unit);
    }
    TextPosition pageTextStart(int page) override { return enginePageTextStart(m_document, page); }
    TextPosition pageTextEnd(int page) override { return enginePageTextEnd(m_document, page); }
    TextPosition moveCaret(const TextPosition& position, CaretMove move) override {
        return engineMoveCaret(m_document, position, move);
    }
    QRectF caretBox(const TextPosition& position) override { return engineCaretBox(m_document, position); }
    std::vector<QRectF> textRangeBoxes(const TextRange& range) override {
        return engineTextRangeBoxes(m_document, range);
    }
    QString textOfRanges(const std::vector<TextRange>& ranges, const FindProgress& progress = {}) override {
        return engineTextOfRanges(m_document, ranges, progress);
    }
    std::vector<TextRange> textRangesInRect(int page, const QRectF& rect) override {
        return engineTextRangesInRect(m_document, page, rect);
    }
    std::vector<PageImage> pageImages(int page) override { return enginePageImages(m_document, page); }
    DocumentProperties properties() override { return engineDocumentProperties(m_document); }
    bool canSave() const override { return m_document.isLoaded(); }
    bool isModified() const override { return m_document.isModified(); }
    // An index with no page changes nothing.
    void setPageRotation(int index, int degrees) override {
        if (pdf::PdfPage* page = m_document.page(index)) page->setRotation(degrees);
    }
    void save(const QString& path, const QString& producer,
              const std::function<void(int)>& progress) override {
        pdf::PdfSaveOptions options;
        options.producer = producer.toStdString();
        options.progress = progress;
        // Security is passed to the engine only when it differs from the loaded baseline;
        // otherwise the saved file keeps the document's own security.
        if (!(m_security == m_loadedSecurity)) {
            options.security = m_security.enabled ? pdf::PdfSaveOptions::Security::Set
                                                  : pdf::PdfSaveOptions::Security::Remove;
            // AES-256 is the last branch, so it also covers any unlisted algorithm value.
            options.method =
                m_security.algorithm == EncryptionAlgorithm::RC4_40Bit    ? pdf::PdfEncryptionMethod::RC4_40
                : m_security.algorithm == EncryptionAlgorithm::RC4_128Bit ? pdf::PdfEncryptionMethod::RC4_128
                : m_security.algorithm == EncryptionAlgorithm::AES_128    ? pdf::PdfEncryptionMethod::AES_128
                                                                          : pdf::PdfEncryptionMethod::AES_256;
            options.permissions = pdf::PdfDocumentPermissions(m_security.permissions);
            options.ownerPassword = m_security.ownerPassword.toStdString();
            options.userPassword = m_security.userPassword.toStdString();
        }
        if (m_signature.enabled) {
            options.signature.enabled = true;
            options.signature.certificate = engineCertificate(m_signature.certificate);
            options.signature.reason = m_signature.reason.toStdString();
            options.signature.location = m_signature.location.toStdString();
            options.signature.contactInfo = m_signature.contactInfo.toStdString();
        }
        // The destructor wipes the password copies on every exit: the early return, a refused save
        // and a normal finish.
        struct Wipe {
            pdf::PdfSaveOptions& options;
            ~Wipe() {
                pdf::crypto::cleanse(options.ownerPassword);
                pdf::crypto::cleanse(options.userPassword);
            }
        } wipe{options};
        // Annotations the file gives no appearance are drawn with one of our own; the saved file
        // carries it, so that every reader shows what this one showed. Pages being drawn wait.
        if (!m_editor) return;
        pdf::PdfEditorSaveOptions editing;
        editing.buildMissingAppearances = true;
        // Exclusive: waits for every draw, search, export and print holding the shared lock, and
        // blocks new ones until the file is written.
        std::unique_lock<std::shared_mutex> writing(m_changeLock);
        try {
            m_editor->save(QFile::encodeName(path).toStdString(), options, editing);
        } catch (const pdf::PdfSaveException& error) {
            // A save refused by the engine reaches the window as a DocumentError carrying the text
            // for its problem.
            throw DocumentError(saveRefusalText(error.problem()));
        }
    }

    // Form changes rewrite dictionaries that a page being drawn on a worker thread reads: they
    // wait for such drawing to end, and drawing waits for them.
    std::vector<FormWidget> pageFormWidgets(int index) override {
        // Before a load, or when the form cannot be read, a page shows no widgets.
        return formCall(std::vector<FormWidget>(), [&] { return m_form->pageWidgets(index); });
    }
    bool allowsFormFilling() const override {
        // False before any document is loaded.
        return m_form && formCall(false, [&] { return m_form->fillingAllowed(); });
    }
    bool setFieldText(int field, const QString& text) override {
        std::unique_lock<std::shared_mutex> writing(m_changeLock);
        // The exclusive lock is held across the whole form call, so the value and its redrawn
        // appearance change together for readers.
        return formCall(false, [&] { return m_form->setText(field, text); });
    }
    bool setFieldChecked(int field, int widget) override {
        std::unique_lock<std::shared_mutex> writing(m_changeLock);
        // widget picks which widget of the field is toggled, for example the button of a radio
        // group that gets the choice.
        return formCall(false, [&] { return m_form->toggle(field, widget); });
    }
    bool setFieldSelection(int field, int topIndex, const std::vector<int>& selected) override {
        std::unique_lock<std::shared_mutex> writing(m_changeLock);
        return formCall(false, [&] { return m_form->setSelection(field, topIndex, selected); });
    }
    std::vector<int> fieldPages(int field) override {
        return formCall(std::vector<int>(), [&] { return m_form->pages(field); });
    }
    bool hasFormDataFields() override {
        return formCall(false, [&] { return m_form->hasDataFields(); });
    }
    void exportFormData(const QString& path, const QString& format) override {
        // Export and import call the form directly, not through formCall, so whatever they throw
        // reaches the caller.
        if (m_form) m_form->exportData(path, format);
    }
    void importFormData(const QString& path) override {
        std::unique_lock<std::shared_mutex> writing(m_changeLock);
        if (m_form) m_form->importData(path);
    }
    void resetForm() override {
        std::unique_lock<std::shared_mutex> writing(m_changeLock);
        if (m_form) m_form->reset();
    }

    SecurityOptions securityOptions() const override { return m_security; }
    void setSecurityOptions(const SecurityOptions& options) override { m_security = options; }
    bool canChangeSecurity() const override {
        pdf::PdfSecurityHandler* security = m_document.securityHandler();
        // Security can be changed when the document has none, or when it was opened with the owner
        // password.
        return !security || security->isOwner();
    }
    SignatureOptions signatureOptions() const override { return m_signature; }
    void setSignatureOptions(const SignatureOptions& options) override {
        // A null certificate is accepted; a real one must be able to sign. When it cannot, the
        // stored options stay as they were.
        if (!options.certificate.isNull() && !options.certificate.canSign())
            throw CertificateError(certificateRefusalText(options.certificate).toStdString());
        m_signature = options;
    }
    // The folder is read again on every call, so certificates added to it show up without a
    // restart.
    QList<CertificateInfo> storeCertificates() override { return folderCertificates(certificateFolder()); }
    CertificateInfo loadCertificate(const QString& path, const QString& password) override {
        return loadCertificateFile(path, password);
    }

private:
    // A fresh EnginePage is built for each call; it only names the document and the page index.
    EnginePage page(int index) const { return EnginePage(m_document, index); }
    // A form that cannot be read has no fields and takes no values.
    template <class T, class Call> T formCall(T fallback, Call&& call) const {
        if (!m_form) return fallback;
        try {
            return call();
        } catch (const pdf::PdfException&) {
        } catch (const pdf::PdfAbortException&) {
        }
        return fallback;
    }

    // Mutable so that const queries can use the engine's non-const calls.
    mutable pdf::PdfDocument m_document;
    // Members are destroyed in reverse order, so the editor, search and form go before the
    // document they use.
    std::unique_ptr<pdf::PdfDocumentEditor> m_editor; // after the document: destroyed before it
    std::mutex m_searchMutex;
    std::unique_ptr<EngineTextSearch> m_search; // after the document: destroyed before it
    // Declared after m_editor, so it is also destroyed before the editor it refers to.
    std::unique_ptr<EngineForm> m_form;         // likewise
    // Mutable so that const readers such as pageSize could take the shared lock.
    mutable std::shared_mutex m_changeLock;
    QString m_fileName;
    // m_loadedSecurity is the document's security as loaded; save compares m_security with it to
    // decide whether to change anything.
    SecurityOptions m_loadedSecurity, m_security;
    SignatureOptions m_signature;
};

} // namespace

// Each source starts empty; load must succeed before pages, forms or saving are usable.
std::unique_ptr<DocumentSource> createEngineDocumentSource() {
    return std::make_unique<EngineDocumentSource>();
}

} // namespace viewer
