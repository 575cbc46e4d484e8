// Showing a help target in the viewer. A target only ever moves the view: a bookmark or a named
// destination is followed to its destination, never through the document's own action (so no
// address, program or script can be started from the command line or from another start).
#pragma once

#include "app/HelpTarget.h"
#include "viewer/base/DocumentSource.h"

#include <functional>
#include <vector>

namespace viewer {
class PdfViewer;
}

namespace app {

// Starts a text search in the find panel and shows the first match; null while the program has
// no find panel to hand the text to (the first match is then shown without the panel).
using FindTextFunction = std::function<void(const QString& text)>;

// Shows the target in the viewer (a loaded document). Returns the message for the status bar
// when the target names nothing in the document (the viewer then shows page 1), else empty.
QString showHelpTarget(viewer::PdfViewer& viewer, const HelpTarget& target, const FindTextFunction& findText);

// The outline entry with the title: the first exact match in reading order, else the first
// whose title is equal once both are compared without white space and in compatibility form
// (full-width and half-width letters, digits and punctuation alike). Null when none matches.
const viewer::OutlineNode* findBookmark(const std::vector<viewer::OutlineNode>& outline,
                                        const QString& title);

// The form titles are compared in: compatibility composition (NFKC), white space removed.
QString looseTitle(const QString& title);

} // namespace app
