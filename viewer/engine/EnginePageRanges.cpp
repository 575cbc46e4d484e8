/*
 * Passes page-range text between the viewer and the engine's parser and formatter; the engine
 * decides the syntax and the error text.
 */
#include "viewer/base/PageRangesText.h"

#include "pdf/base/PdfPageRanges.h"

namespace viewer {

// `pages` and `error` are overwritten even when parsing fails; only the return value tells
// success.
bool parsePageRangesText(const QString& text, int pageCount, std::vector<int>& pages, QString& error) {
    pdf::PdfPageRangesResult r = pdf::parsePageRanges(text.toStdString(), pageCount);
    pages = r.pages;
    error = QString::fromStdString(r.error);
    return r.ok();
}

QString pageRangesText(const std::vector<int>& pageNumbers) {
    return QString::fromStdString(pdf::convertToPageRanges(pageNumbers));
}

} // namespace viewer
