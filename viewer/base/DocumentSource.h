// What the viewer needs of a document: its pages (size, picture, links) and what the document
// carries as a whole (outline, attachments). The viewer talks to the engine only through this
// interface, implemented by viewer/engine/, so tests can give it a document of their own. Errors
// reach the viewer as viewer::DocumentError (viewer/base/DocumentError.h).
#pragma once

#include "viewer/base/FormWidget.h"
#include "viewer/base/PageGeometry.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "viewer/base/SaveOptions.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace viewer {

// A place in the document to show: the viewer's form of a PDF destination. Coordinates are in
// the page's default user space (PDF units, origin at the lower left of the media box).
struct ViewTarget {
    enum class Mode {
        XYZ,
        Fit,
        FitHorizontally,
        FitVertically,
        FitRectangle,
        FitBBox,
        FitBBoxHorizontally,
        FitBBoxVertically
    };
    static constexpr float kUnset = -2147483648.0f; // a coordinate or zoom the file leaves out
    static constexpr int kUnsetPage = -2147483647;

    Mode mode = Mode::XYZ;
    int pageIndex = kUnsetPage;
    float x = kUnset, y = kUnset;
    double width = -2147483647, height = -2147483647;
    float zoom = kUnset; // 1.5 is 150 percent

    bool isValid() const { return pageIndex != kUnsetPage; }
    static bool isSet(float value) { return value != kUnset; }
};

// What an activated link or bookmark may ask of the viewer. The viewer implements it.
class InteractivityController {
public:
    virtual ~InteractivityController() = default;
    virtual void goToFirstPage() = 0;
    virtual void goToLastPage() = 0;
    virtual void goToNextPage() = 0;
    virtual void goToPrevPage() = 0;
    virtual void openUri(const QString& address) = 0;
    virtual void showDocumentPosition(const ViewTarget& target) = 0;
};

// What a link or a bookmark does, kept by the document; run on the GUI thread.
class InteractiveOperation {
public:
    virtual ~InteractiveOperation() = default;
    virtual void execute(InteractivityController& controller) const = 0;
};
using InteractiveOperationPtr = std::shared_ptr<const InteractiveOperation>;

// One entry of the document's outline (bookmarks), with its children.
struct OutlineNode {
    QString title;
    std::optional<QColor> color; // none: the skin's text colour
    bool bold = false;
    bool italic = false;
    bool open = false;                 // shown expanded when the document opens
    int pageIndex = -1;                // page of the entry's destination, -1 when none (for printing)
    InteractiveOperationPtr operation; // null when the entry does nothing
    // Where the entry leads when it holds a destination or a go-to action; invalid otherwise.
    // Going there runs nothing of the document.
    ViewTarget destination;
    std::vector<OutlineNode> children;
};

// A link annotation of a page.
struct PageLink {
    QRectF rect;  // in the page's default user space
    QString hint; // the address of a URI link, else empty
    InteractiveOperationPtr operation;
};

// A markup annotation of a page that carries text for the reader (a note, a highlight, a shape
// with /Contents): shown as a hint over it and in its popup on a click.
struct PageNote {
    QRectF rect;        // the annotation, in the page's default user space
    QRectF popupRect;   // its popup annotation's rectangle; empty when it has none
    QString contents;   // /Contents
    QString author;     // /T
    QDateTime modified; // /M, else /CreationDate; invalid when neither is a date
    QColor color;       // /C; invalid when none
};

// A file carried by the document (embedded-files tree or file-attachment annotation).
struct AttachmentEntry {
    QString fileName; // as the document names it; never used as a path unchecked
    QString description;
    QDateTime modified; // invalid when the document gives no date
    qint64 size = 0;    // declared size; 0 when unknown
};

// A file-attachment annotation shown on a page and the attachment it carries.
struct PageAttachment {
    QRectF rect;    // in the page's default user space
    int index = -1; // into DocumentSource::attachments()
};

// What a page is drawn with. Callers that need more (printing: its own box, annotations left
// out) add fields here, with defaults that keep the screen's picture.
struct RenderRequest {
    using CancelCheck = std::function<bool()>;

    int pageIndex = 0;
    double dpi = 96;
    int rotation = 0; // view rotation (0, 90, 180, 270) added to the page's own, clockwise
    bool drawAnnotations = true;
    bool printing = false; // annotations drawn as for printing (their print flag, not their hidden flag)
    CancelCheck cancelled; // polled while drawing; may be empty
};

// Pages into image files: the viewer window's TIFF and PNG commands.
struct PageExportRequest {
    enum class Format { Tiff, Png };
    Format format = Format::Tiff;
    QString target;        // TIFF: the file; PNG: the folder (made when missing)
    QString prefix;        // PNG: file names are prefix + page index from 0 + ".png"
    double zoomFactor = 1; // 1 = 100 %
    int viewRotation = 0;  // 0 none, 1 plus 90, 2 minus 90, 3 180 degrees (the viewer's rotation)
    std::function<bool()> cancelled;
    std::function<void(int percent)> progress; // called on the exporting thread
};

// How printed pages sit on their sheets (the print dialog's placement, scaling and orientation).
struct PrintLayout {
    enum class Orientation { Auto, Portrait, Landscape };
    QSizeF sheetSize{595.2756, 841.8898};                                    // points, portrait
    double marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0; // points
    bool fitToPage = true; // else scalePercent of the page's size
    int scalePercent = 100;
    bool centerHorizontally = true;
    bool centerVertically = true;
    Orientation orientation = Orientation::Auto;
    int viewRotation = 0; // degrees clockwise added to the page's own: 0, 90, 180, 270
};

// One page on its sheet, in points from the sheet's top-left corner.
struct PrintSheet {
    QSizeF sheetSize; // turned for landscape
    bool landscape = false;
    QRectF page; // where the page goes
};

// A print job written as a PDF file of sheets.
struct PrintJobRequest {
    PrintLayout layout;
    std::vector<int> pages; // 0-based
    bool asImage = false;
    double dpi = 300;
    QString path;
    std::function<bool()> cancelled;
    std::function<void(int percent)> progress; // called on the printing thread
};

struct TextFindOptions {
    bool caseSensitive = false;
    bool wholeWords = false;
    bool backward = false;
};

enum class TextFindStatus { Found, NotFound, Finished, Aborted };

struct TextFindResult {
    TextFindStatus status = TextFindStatus::NotFound;
    int pageIndex = -1;
    std::vector<QRectF> rects; // the match's boxes in the page's default user space
};

// One match of a search for the results list: where it is and the line it stands in.
struct TextMatch {
    int pageIndex = -1;
    std::vector<QRectF> rects; // user space
    QString line;
    int matchStart = 0, matchLength = 0; // in line
};

// A place in a page's text where the caret stands: before character `offset` of word `word`
// (words counted from 0 on the page, characters across the word's parts; offset = the word's
// length stands after its last character).
struct TextPosition {
    int pageIndex = -1;
    int word = 0;
    int offset = 0;
    bool isValid() const { return pageIndex >= 0; }
    bool operator==(const TextPosition&) const = default;
    bool operator<(const TextPosition& o) const {
        if (pageIndex != o.pageIndex) return pageIndex < o.pageIndex;
        if (word != o.word) return word < o.word;
        return offset < o.offset;
    }
};

// Characters of one page between two caret places [start, end), or the whole page.
struct TextRange {
    int pageIndex = -1;
    TextPosition start, end;
    bool wholePage = false;
    bool isValid() const { return pageIndex >= 0; }
    bool operator==(const TextRange&) const = default;
};

enum class TextUnit { Word, Line, Page };
enum class CaretMove {
    CharBack,
    CharForward,
    WordPrev,
    WordNext,
    LineUp,
    LineDown,
    LineStart,
    LineEnd,
    DocumentStart,
    DocumentEnd
};

// An image drawn on a page, in the page's default user space.
struct PageImage {
    QRectF bounds;
    int id = -1;
};

// What the properties dialog shows of a document.
struct DocumentProperties {
    QString title, author, subject, keywords, creator, producer;
    QDateTime created, modified; // invalid when missing
    QString version;             // "1.7"
    qint64 fileSize = 0;
    bool encrypted = false;
    QString encryption; // the method, when encrypted
};

// The document as the viewer sees it. Page methods take the page index; each capability of a
// page (its size, picture, links, and later its text, annotations and form fields) is one method
// here and one in the engine's page bridge (viewer/engine/EnginePage.h).
class DocumentSource {
public:
    // Asked for a password when the empty one does not open the file; attempt counts from 1.
    // Returns false when the user cancels.
    using PasswordProvider = std::function<bool(int attempt, std::string& passwordUtf8)>;
    using CancelCheck = RenderRequest::CancelCheck;

    virtual ~DocumentSource() = default;

    // Opens the file. Throws DocumentError (PasswordError when no password given opens it) with
    // the message the user sees.
    virtual void load(const QString& path, const PasswordProvider& passwords) = 0;
    virtual QString fileName() const = 0;
    virtual int pageCount() const = 0;
    // Size of a page in PDF units, the page's own rotation applied (width and height swapped for
    // 90 and 270 degrees). May be empty for a page without a usable box.
    virtual QSizeF pageSize(int index) const = 0;
    // Draws a page as the request says. Called on a worker thread while the GUI thread may ask
    // for sizes. Returns a null image when cancelled or when the page cannot be drawn at all;
    // throws nothing but std::bad_alloc.
    virtual QImage renderPage(const RenderRequest& request) = 0;
    // Releases lazily built data of a page that is not drawn at the moment; throws nothing but
    // std::bad_alloc.
    virtual void packPage(int index) = 0;

    // The page's crop box in default user space and its own rotation (0, 90, 180, 270), to place
    // links and destinations on the page picture.
    virtual QRectF pageCropBox(int index) const {
        const QSizeF size = pageSize(index);
        return {0, 0, size.width(), size.height()};
    }
    virtual int pageRotation(int) const { return 0; }
    // Where the page's user space lies on its picture at a scale (pixels per PDF unit) and view
    // rotation (counter-clockwise degrees, as the view keeps it). The engine gives its own page
    // geometry, the one its pictures are drawn with.
    virtual PageGeometry pageGeometry(int index, int viewRotation, double scale) const {
        return PageGeometry(pageCropBox(index), pageRotation(index), viewRotation, scale);
    }

    // Navigation: the outline tree, the links of a page, the attachments. Read on the GUI thread
    // on first use; a document that cannot give them gives none. Throw nothing but std::bad_alloc.
    virtual std::vector<OutlineNode> outline() { return {}; }
    virtual std::vector<PageLink> pageLinks(int) { return {}; }
    // The page's annotations with text for the reader, in drawing order (see PageNote).
    virtual std::vector<PageNote> pageNotes(int) { return {}; }
    virtual std::vector<AttachmentEntry> attachments() { return {}; }
    // The decoded data of attachment `index` of attachments(). Throws DocumentError with the
    // message for the user when the data cannot be read.
    virtual QByteArray attachmentData(int) { return {}; }
    // The file-attachment annotations a page shows, in the page's order, each with the
    // attachment it carries; one whose file the document does not carry is left out.
    virtual std::vector<PageAttachment> pageAttachments(int) { return {}; }
    // Writes attachment `index` into the document's private temporary folder (removed when the
    // document is closed) under the last component of its file name, replacing an earlier copy,
    // so that another program can open it; returns the file's path. Throws DocumentError with
    // the message for the user. Empty when the source keeps no folder.
    virtual QString writeAttachmentForOpening(int) { return {}; }

    // Pages recovered from a damaged file whose page tree was lost (rebuilt from the page objects
    // left in it); 0 when the document's own page tree was read.
    virtual int recoveredPageCount() const { return 0; }

    // What the document's permissions allow: extracting content (export, copying) and printing.
    virtual bool allowsContentExtraction() const { return true; }
    virtual bool allowsPrinting() const { return true; }
    // Writes pages as image files; may run on a worker thread. False when cancelled (nothing
    // half-written stays at the target). Throws pdf::PdfException with the message for the user,
    // also when the document forbids extraction. A source without export writes nothing.
    virtual bool exportPages(const PageExportRequest&) { return false; }

    // Where a page goes on its sheet. The default puts it whole on a portrait sheet.
    virtual PrintSheet printSheet(int index, const PrintLayout& layout) const {
        PrintSheet sheet;
        sheet.sheetSize = layout.sheetSize;
        sheet.page = QRectF(QPointF(0, 0), pageSize(index).scaled(layout.sheetSize, Qt::KeepAspectRatio));
        return sheet;
    }
    // Writes the print job (vectors unless asImage). False when cancelled. Throws
    // pdf::PdfException with the message for the user, also when the document forbids printing.
    virtual bool writePrintJob(const PrintJobRequest&) { return false; }
    // A named destination (the /Dests name tree, then the catalog's /Dests); an invalid target
    // when the document has none of that name. Reading it runs nothing of the document.
    virtual ViewTarget namedDestination(const QString&) { return {}; }
    // Whether findFirstText searches the document's text at all.
    virtual bool canFindText() const { return false; }
    // Where the text first occurs from the first page on, compared as the find panel compares
    // (case and width folded): an XYZ target a little above the match. Invalid when it does not
    // occur.
    virtual ViewTarget findFirstText(const QString&) { return {}; }
    // The first element of the document's file identifier (/ID); empty when it has none.
    virtual QByteArray fileIdentifier() const { return {}; }

    // Text search. findText walks on from the previous match while the text and options stay
    // the same, and starts at startPage otherwise; it runs on a worker thread, one at a time.
    // progress(pageIndex, 0..1) returning false cancels the search.
    using FindProgress = std::function<bool(int pageIndex, double progress)>;
    virtual TextFindResult findText(const QString&, int, const TextFindOptions&, const FindProgress&) {
        return {};
    }
    // Every match from the first page to the last, each handed to `found` as soon as it is
    // found (on the searching thread). False when progress cancelled the search. A search of
    // its own: it does not move findText's place.
    using MatchFound = std::function<void(const TextMatch&)>;
    virtual bool findAllText(const QString&, const TextFindOptions&, const FindProgress&, const MatchFound&) {
        return true;
    }
    // Every match on one page, each as its boxes (user space); at most `limit` matches.
    virtual std::vector<std::vector<QRectF>> textMatchesOnPage(int, const QString&, const TextFindOptions&,
                                                               int = 10000) {
        return {};
    }

    // The text layer for selecting and copying. Points and boxes are in the page's default user
    // space. Called on the GUI thread; a page's text is recognised on first use.
    virtual bool canSelectText() const { return false; }
    // The caret place at a point: before the character under it, or after it when the point
    // lies in the character's second half; none when no text is near.
    virtual TextPosition textPositionAt(int, const QPointF&) { return {}; }
    // The word, line or page around a place (double, triple, quadruple click).
    virtual TextRange textUnitAt(const TextPosition&, TextUnit) { return {}; }
    // The first and the last caret place of a page's text (invalid for a page without text).
    virtual TextPosition pageTextStart(int) { return {}; }
    virtual TextPosition pageTextEnd(int) { return {}; }
    // The caret moved; the same place when it cannot move.
    virtual TextPosition moveCaret(const TextPosition& position, CaretMove) { return position; }
    // The caret's box (one unit wide, the character's height).
    virtual QRectF caretBox(const TextPosition&) { return {}; }
    // The boxes to paint for a range; the text of ranges (lines broken, words spaced). The text
    // may be gathered on a worker thread: progress(pageIndex, 0..1) returning false cancels it
    // (the text is then empty).
    virtual std::vector<QRectF> textRangeBoxes(const TextRange&) { return {}; }
    virtual QString textOfRanges(const std::vector<TextRange>&, const FindProgress& = {}) { return {}; }
    // The text inside a rectangle of a page (user space): for each line it meets, in reading
    // order, one range from the first to the last character it meets.
    virtual std::vector<TextRange> textRangesInRect(int, const QRectF&) { return {}; }
    // The images of a page, in the order they are drawn.
    virtual std::vector<PageImage> pageImages(int) { return {}; }
    // What the document says about itself.
    virtual DocumentProperties properties() { return {}; }

    // Saving. A source that cannot save reports canSave() false.
    virtual bool canSave() const { return false; }
    // Changed since it was loaded or last saved.
    virtual bool isModified() const { return false; }
    // Turns a page to an angle of its own (a multiple of 90); the document becomes modified and
    // a save writes the new angle.
    virtual void setPageRotation(int /*index*/, int /*degrees*/) {}
    // Writes the whole document to the file, which is replaced only once it is completely
    // written (it may be the file the document was read from). producer, when not empty, becomes
    // the document's producer; progress gets percentages. Throws pdf::PdfException with the
    // message for the user.
    virtual void save(const QString& /*path*/, const QString& /*producer*/,
                      const std::function<void(int)>& /*progress*/) {}

    // The options every save applies (see SaveOptions.h). The security options start as the
    // document was read (its encryption kept); saving changed security needs the owner password.
    virtual SecurityOptions securityOptions() const { return {}; }
    virtual void setSecurityOptions(const SecurityOptions&) {}
    // False when the document was opened with its user password only: its security cannot change.
    virtual bool canChangeSecurity() const { return true; }
    // Throws CertificateError (certificateRefusalText) for a certificate that cannot sign and
    // then leaves the options as they were.
    virtual SignatureOptions signatureOptions() const { return {}; }
    virtual void setSignatureOptions(const SignatureOptions&) {}

    // The interactive form. A page's widgets in the order of the page's annotations (widgets of
    // signature fields included); read on the GUI thread. The setters change the field's value
    // (a new appearance for each of its widgets; the document becomes modified) and return false
    // when the value stayed as it was or the field refused it (read-only, not an item, a document
    // that forbids filling in its form). setFieldChecked toggles a check box, or makes a radio
    // button its group's choice; fieldPages gives the pages that show the field's widgets.
    virtual std::vector<FormWidget> pageFormWidgets(int) { return {}; }
    virtual bool allowsFormFilling() const { return true; }
    virtual bool setFieldText(int /*field*/, const QString&) { return false; }
    virtual bool setFieldChecked(int /*field*/, int /*widget*/) { return false; }
    virtual bool setFieldSelection(int /*field*/, int /*topIndex*/, const std::vector<int>& /*selected*/) {
        return false;
    }
    virtual std::vector<int> fieldPages(int /*field*/) { return {}; }
    // Form data: whether the form has a field that is no signature field; the values written to a
    // file in the format `format` names by its extension ("fdf", "xfd", "xml", "txt"; empty: the
    // format the file's own extension names), read back from one (the form unchanged when the
    // file cannot be read), every field back to its default. Throw DocumentError with the message
    // for the user.
    virtual bool hasFormDataFields() { return false; }
    virtual void exportFormData(const QString& /*path*/, const QString& /*format*/ = {}) {}
    virtual void importFormData(const QString& /*path*/) {}
    virtual void resetForm() {}

    // Certificates: those of the user's certificate folder that open without a password, and one
    // PKCS #12 file opened with its password (CertificateError when it cannot be read).
    virtual QList<CertificateInfo> storeCertificates() { return {}; }
    virtual CertificateInfo loadCertificate(const QString& /*path*/, const QString& /*password*/) {
        throw CertificateError("certificates are not available");
    }
};

using DocumentSourceFactory = std::function<std::unique_ptr<DocumentSource>()>;

} // namespace viewer
