// What the page view needs of a document: its pages' sizes and their pictures. The view talks to
// the engine only through this interface, so tests can give it a document of their own.
#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace viewer {

class DocumentSource {
public:
    // Asked for a password when the empty one does not open the file; attempt counts from 1.
    // Returns false when the user cancels.
    using PasswordProvider = std::function<bool(int attempt, std::string& passwordUtf8)>;
    using CancelCheck = std::function<bool()>;

    virtual ~DocumentSource() = default;

    // Opens the file. Throws pdf::PdfException (pdf::PdfEncryptionException for passwords) with
    // the message the user sees.
    virtual void load(const QString& path, const PasswordProvider& passwords) = 0;
    virtual QString fileName() const = 0;
    virtual int pageCount() const = 0;
    // Size of a page in PDF units, the page's own rotation applied (width and height swapped for
    // 90 and 270 degrees). May be empty for a page without a usable box.
    virtual QSizeF pageSize(int index) const = 0;
    // Draws a page at the given resolution with the view rotation (0, 90, 180, 270) added to the
    // page's own. Called on a worker thread while the GUI thread may ask for sizes. Returns a null
    // image when cancelled or when the page cannot be drawn at all; never throws.
    virtual QImage renderPage(int index, double dpi, int rotation, const CancelCheck& cancelled) = 0;
    // Releases lazily built data of a page that is not drawn at the moment.
    virtual void packPage(int index) = 0;
};

using DocumentSourceFactory = std::function<std::unique_ptr<DocumentSource>()>;

} // namespace viewer
