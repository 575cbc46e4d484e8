/*
 * Reads a document's embedded files for the viewer: the full list, the ones placed on a page by
 * annotations, an attachment's bytes, and a copy written to disk for opening. Everything goes
 * through the engine's attachment list, and its positions are the indices the other functions
 * take. The listing functions turn engine failures into empty results; the per-attachment
 * functions turn them into DocumentError.
 */
#include "viewer/base/AttachmentSizeText.h"
#include "viewer/base/DocumentError.h"
#include "viewer/engine/EngineNavigation.h"

#include "pdf/base/PdfException.h"
#include "pdf/base/PdfUtils.h"
#include "pdf/model/PdfAttachmentFiles.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfFileAttachment.h"
#include "pdf/model/PdfFileAttachmentList.h"
#include "pdf/model/PdfPage.h"

namespace viewer {

namespace {

// A missing date, or parts that do not form a valid date and time, give a null QDateTime, which
// callers can test with isValid.
QDateTime dateTimeOf(double date) {
    if (date == pdf::kNoDate) return {};
    const pdf::PdfUtils::DateParts p = pdf::PdfUtils::decodeDate(date);
    QDateTime result(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second));
    return result.isValid() ? result : QDateTime();
}

// Runs work on attachment `index`; every failure but std::bad_alloc reaches the caller as a
// DocumentError with a message.
template <class Work> auto withAttachment(pdf::PdfDocument& document, int index, Work work) {
    static const char* const kUnreadable = "The attachment cannot be read";
    try {
        if (!document.isLoaded()) throw DocumentError(kUnreadable);
        auto& list = pdf::PdfFileAttachmentList::of(document);
        // Indices are positions in PdfFileAttachmentList, the same order engineAttachments lists
        // them in.
        if (index < 0 || size_t(index) >= list.count()) throw DocumentError(kUnreadable);
        return work(list[size_t(index)]);
    } catch (const pdf::PdfException& error) {
        throw DocumentError(error.what());
    } catch (const DocumentError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // The silent abort of malformed input, or a failure of the file system: the user gets a
        // message.
        throw DocumentError(kUnreadable);
    }
}

} // namespace

std::vector<AttachmentEntry> engineAttachments(pdf::PdfDocument& document) {
    std::vector<AttachmentEntry> entries;
    try {
        // An unloaded document has no attachments and is not an error.
        if (!document.isLoaded()) return entries;
        for (const auto& attachment : pdf::PdfFileAttachmentList::of(document)) {
            AttachmentEntry entry;
            entry.fileName = QString::fromStdString(attachment->fileName());
            entry.description = QString::fromStdString(attachment->description());
            entry.modified = dateTimeOf(attachment->modificationDate());
            entry.size = attachment->size();
            entries.push_back(std::move(entry));
        }
    } catch (const pdf::PdfException&) {
        // Entries gathered before the failure are dropped too, so a partial list never reaches the
        // caller.
        entries.clear(); // a document whose attachments cannot be read shows none
    } catch (const pdf::PdfAbortException&) {
        entries.clear();
    }
    return entries;
}

std::vector<PageAttachment> engineAttachmentsOnPage(pdf::PdfDocument& document, int page) {
    std::vector<PageAttachment> result;
    try {
        // A page index out of range gives an empty list, not an exception.
        if (!document.isLoaded() || page < 0 || page >= document.pageCount()) return result;
        pdf::PdfPage* p = document.page(page);
        if (!p) return result;
        const pdf::Ref<pdf::PdfArray> annotations = p->annotations();
        if (!annotations) return result;
        const auto& list = pdf::PdfFileAttachmentList::of(document);
        for (size_t i = 0; i < annotations->count(); ++i) {
            const auto annotation = pdf::PdfAttachmentAnnotation::read(annotations->getDictionary(i), page);
            if (!annotation || !annotation->fileSpecification || !annotation->isShown(false)) continue;
            // The list holds each specification once, whether the tree or an annotation named it
            // first: the annotation's entry is the one with the same specification.
            const pdf::PdfDictionary& wanted = *annotation->fileSpecification;
            int index = -1;
            for (size_t j = 0; j < list.count() && index < 0; ++j) {
                const pdf::Ref<pdf::PdfDictionary> have = list[j].specification().dictionary();
                if (!have) continue;
                // Both dictionaries having object numbers means both are indirect objects, so they
                // match by number. Otherwise only the very same dictionary object matches.
                const bool numbered = wanted.number() > 0 && have->number() > 0;
                if (numbered ? have->number() == wanted.number() : have.get() == &wanted) index = int(j);
            }
            // An annotation whose specification is missing from the list has no index to offer, so
            // it is left out.
            if (index < 0) continue;
            const pdf::PdfRectangle& r = annotation->rect;
            // The annotation rectangle stays in user space with its lower-left corner first; the
            // caller maps it to the view, for example through PageGeometry.
            result.push_back(
                {QRectF(QPointF(r.left, r.bottom), QPointF(r.right, r.top)).normalized(), index});
        }
    } catch (const pdf::PdfException&) {
        result.clear(); // a page whose annotations cannot be read shows none
    } catch (const pdf::PdfAbortException&) {
        result.clear();
    }
    return result;
}

QByteArray engineAttachmentData(pdf::PdfDocument& document, int index) {
    return withAttachment(document, index, [](const pdf::PdfFileAttachment& attachment) {
        const std::string& data = attachment.data();
        // The bytes are copied into the QByteArray with their exact length, so embedded zero bytes
        // survive.
        return QByteArray(data.data(), qsizetype(data.size()));
    });
}

QString engineAttachmentFileForOpening(pdf::PdfDocument& document, int index) {
    return withAttachment(document, index, [&](const pdf::PdfFileAttachment& attachment) {
        // The engine chooses where the file goes and returns its path, which is handed back as
        // text.
        return QString::fromStdString(
            pdf::PdfAttachmentFiles::writeForOpening(document, attachment).string());
    });
}

QString attachmentSizeText(qint64 size) {
    // The size text uses the engine's own formatting, so every window shows sizes alike.
    return QString::fromStdString(pdf::PdfFileAttachment::formatSize(size));
}

} // namespace viewer
