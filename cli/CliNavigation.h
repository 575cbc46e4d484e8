// Text forms of destinations and actions shared by the outline and links subcommands.
#pragma once

#include "pdf/model/PdfAction.h"

#include <string>
#include <vector>

namespace cli {

// "page 3 XYZ left=72 top=720 zoom=1.5" (1-based page, "-" for an unset value, "page ?" when
// the page is not in the document).
std::string describeTarget(const pdf::PdfTarget& target);
// What an activated link or bookmark does: its destination, then its action and the kinds of
// its /Next chain ("URI https://...", "Named NextPage", "JavaScript (ignored)"); "none" for nothing.
std::string describeOperation(pdf::PdfInteractiveOperation& operation);
// A coordinate for printing: three decimals at most.
std::string formatCoordinate(double v);

} // namespace cli
