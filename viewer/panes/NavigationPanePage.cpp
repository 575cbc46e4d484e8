/*
 * Builds a navigation pane page from its kind, caption, named default glyph and host; setGlyph
 * stores a user glyph and emits glyphChanged.
 */
#include "viewer/panes/NavigationPanePage.h"

#include "viewer/panes/PaneGlyphs.h"

namespace viewer {

NavigationPanePage::NavigationPanePage(NavigationPageKind kind, const QString& caption,
                                       const QString& glyphName, PaneHost* host, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_caption(caption), m_defaultGlyph(paneGlyph(glyphName)), m_host(host) {}

void NavigationPanePage::setGlyph(const QIcon& glyph) {
    m_glyph = glyph;
    emit glyphChanged();
}

} // namespace viewer
