// The small pictures of the navigation pane's buttons, drawn from SVG text built into the program.
#pragma once

#include <QIcon>
#include <QString>

namespace viewer {

// The glyph stored under a resource name such as "PDFVIEWER_BOOKMARKSBUTTON"; a null icon for an
// unknown name.
QIcon paneGlyph(const QString& resourceName);

} // namespace viewer
