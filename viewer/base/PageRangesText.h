// Page ranges typed in the print dialog ("1,3,5-9"), checked by the engine's rules: bounds
// checked before a list is built, each page once.
#pragma once

#include <QString>

#include <vector>

namespace viewer {

// 0-based pages, or false with the reason in error.
bool parsePageRangesText(const QString& text, int pageCount, std::vector<int>& pages, QString& error);
// 1-based page numbers as the shortest text ("3-5,9").
QString pageRangesText(const std::vector<int>& pageNumbers);

} // namespace viewer
