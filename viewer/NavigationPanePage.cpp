/*
 * Holds one navigation pane page's kind, caption and viewer, with a default glyph looked up by
 * name and a separate glyph that can be set later.
 */
#include "viewer/NavigationPanePage.h"

#include "viewer/PaneGlyphs.h"

namespace viewer {

NavigationPanePage::NavigationPanePage(NavigationPageKind kind, const QString& caption,
                                       const QString& glyphName, PdfViewer* viewer, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_caption(caption), m_defaultGlyph(paneGlyph(glyphName)),
      m_viewer(viewer) {}

void NavigationPanePage::setGlyph(const QIcon& glyph) {
    // glyphChanged is emitted on every call, even when the new glyph equals the old one.
    m_glyph = glyph;
    emit glyphChanged();
}

} // namespace viewer
