/*
 * Declares the viewer's access to the engine's text search: a search object whose finds continue
 * one another, and two one-shot functions for all matches and for one page's matches.
 */
#pragma once

// The text search of the engine, as the viewer sees it.

#include "viewer/base/DocumentSource.h"

namespace pdf {
class PdfDocument;
}

namespace viewer {

// Keeps one engine search across find calls; its state lives in Impl.
class EngineTextSearch {
public:
    explicit EngineTextSearch(pdf::PdfDocument& document);
    ~EngineTextSearch();

    TextFindResult find(const QString& text, int startPage, const TextFindOptions& options,
                        const DocumentSource::FindProgress& progress);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Reports each match through `found`; returns false only when the search was aborted.
bool engineFindAllText(pdf::PdfDocument& document, const QString& text, const TextFindOptions& options,
                       const DocumentSource::FindProgress& progress, const DocumentSource::MatchFound& found);

std::vector<std::vector<QRectF>> engineTextMatchesOnPage(pdf::PdfDocument& document, int page,
                                                         const QString& text, const TextFindOptions& options,
                                                         int limit);

} // namespace viewer
