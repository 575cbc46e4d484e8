// The text that markup annotations carry for the reader: contents, author and date, and where
// their popup annotation lies (ISO 32000-1 §12.5.6.2 and §12.5.6.14).
#include "viewer/engine/EnginePage.h"

#include "pdf/base/PdfException.h"
#include "pdf/base/PdfUtils.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfMarkupAnnotation.h"
#include "pdf/model/PdfPage.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace viewer {

namespace {

QRectF rectOf(const pdf::PdfRectangle& r) {
    return QRectF(QPointF(r.left, r.bottom), QPointF(r.right, r.top)).normalized();
}

QDateTime dateOf(const std::string& text) {
    if (text.empty()) return {};
    const double date = pdf::PdfUtils::parseDate(text);
    if (date == pdf::kNoDate || !std::isfinite(date)) return {};
    const pdf::PdfUtils::DateParts p = pdf::PdfUtils::decodeDate(date);
    QDateTime result(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second));
    return result.isValid() ? result : QDateTime();
}

QColor colorOf(const std::vector<double>& c) {
    auto at = [&](size_t i) { return float(std::clamp(c[i], 0.0, 1.0)); };
    switch (c.size()) {
    case 1:
        return QColor::fromRgbF(at(0), at(0), at(0));
    case 3:
        return QColor::fromRgbF(at(0), at(1), at(2));
    case 4:
        return QColor::fromCmykF(at(0), at(1), at(2), at(3));
    default:
        return {};
    }
}

} // namespace

std::vector<PageNote> EnginePage::notes() const {
    std::vector<PageNote> out;
    try {
        pdf::PdfPage* p = page();
        if (!p) return out;
        const std::vector<pdf::PdfMarkupAnnotation> annotations = pdf::PdfMarkupAnnotation::readPage(*p);
        std::map<int32_t, QRectF> popups;
        for (const auto& a : annotations)
            if (a.kind == pdf::PdfAnnotationKind::Popup && a.objectNumber != pdf::kUndefined)
                popups[a.objectNumber] = rectOf(a.rect);
        for (const auto& a : annotations) {
            // A file attachment opens its file on a click; its description is no note.
            if (!a.isMarkup() || a.kind == pdf::PdfAnnotationKind::FileAttachment || !a.isVisible()) continue;
            if (a.contents.empty()) continue;
            PageNote note;
            note.rect = rectOf(a.rect);
            if (auto it = popups.find(a.popup); a.popup != pdf::kUndefined && it != popups.end())
                note.popupRect = it->second;
            note.contents = QString::fromStdString(a.contents);
            note.author = QString::fromStdString(a.title);
            note.modified = dateOf(a.modified);
            if (!note.modified.isValid()) note.modified = dateOf(a.creationDate);
            note.color = colorOf(a.color);
            out.push_back(std::move(note));
        }
    } catch (const pdf::PdfException&) {
        // A page whose annotations cannot be read has no notes.
    } catch (const pdf::PdfAbortException&) {
    }
    return out;
}

} // namespace viewer
