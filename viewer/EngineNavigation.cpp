#include "viewer/EngineNavigation.h"

namespace viewer {

// Filled in when the engine reads outlines and links.
std::vector<OutlineNode> engineOutline(pdf::PdfDocument&) { return {}; }
std::vector<PageLink> enginePageLinks(pdf::PdfDocument&, int) { return {}; }

} // namespace viewer
