/*
 * Moves the viewer to a help target: a page, a named destination, a bookmark found by title, or a
 * text search. Each case either lands and returns an empty message, or shows the first page and
 * returns a message saying why. A search is handed to findText when one is given and the document
 * can search; any miss is then reported by findText, not here. A bookmark is looked up by exact
 * title across the whole outline before a loose match is tried.
 */
#include "app/HelpNavigation.h"

#include "viewer/pageview/PdfViewer.h"

namespace app {

namespace {

// Values from the command line are shown back to the user; a very long one is cut.
QString quoted(const QString& value) {
    // Same 60-character limit as the status-bar message used for searches.
    constexpr int kLongest = 60;
    QString shown = value.size() > kLongest ? value.left(kLongest) + QStringLiteral("…") : value;
    return QStringLiteral("“") + shown + QStringLiteral("”");
}

// Depth-first, a node before its children and earlier siblings' subtrees before later ones; the
// first match wins.
const viewer::OutlineNode* findIn(const std::vector<viewer::OutlineNode>& nodes,
                                  const std::function<bool(const QString&)>& matches) {
    for (const viewer::OutlineNode& node : nodes) {
        if (matches(node.title)) return &node;
        if (const viewer::OutlineNode* child = findIn(node.children, matches)) return child;
    }
    return nullptr;
}

bool showTarget(viewer::PdfViewer& viewer, const viewer::ViewTarget& target) {
    // An invalid target or a page outside 0..pageCount-1 moves nothing and gives false.
    if (!target.isValid() || target.pageIndex < 0 || target.pageIndex >= viewer.pageCount()) return false;
    viewer.showDocumentPosition(target);
    return true;
}

} // namespace

QString looseTitle(const QString& title) {
    // NFKC folds compatibility forms, e.g. full-width "Ａ" to "A" and the ideographic space to an
    // ordinary space, which the loop then drops with all other white space.
    const QString compatible = title.normalized(QString::NormalizationForm_KC);
    QString out;
    out.reserve(compatible.size());
    for (QChar c : compatible)
        if (!c.isSpace()) out.append(c);
    return out;
}

const viewer::OutlineNode* findBookmark(const std::vector<viewer::OutlineNode>& outline,
                                        const QString& title) {
    // The exact pass covers the whole tree first, so an exact title deep down beats a loose match
    // near the top.
    if (const viewer::OutlineNode* exact = findIn(outline, [&](const QString& t) { return t == title; }))
        return exact;
    const QString loose = looseTitle(title);
    // A title of only white space loosens to empty and would otherwise match every
    // white-space-only bookmark title.
    if (loose.isEmpty()) return nullptr;
    return findIn(outline, [&](const QString& t) { return looseTitle(t) == loose; });
}

QString showHelpTarget(viewer::PdfViewer& viewer, const HelpTarget& target,
                       const FindTextFunction& findText) {
    if (!viewer.isDocumentLoaded() || !target.isSet()) return {};
    viewer::DocumentSource* document = viewer.document();
    QString message;
    switch (target.kind) {
    case HelpTarget::Kind::Page: {
        bool ok = false;
        const int number = target.value.toInt(&ok);
        // E.g. "999" in a 120-page manual fails here, and the message reports 999 and 120.
        if (ok && number >= 1 && number <= viewer.pageCount()) {
            viewer.setCurrentPageIndex(number - 1);
            return {};
        }
        message = QStringLiteral("手册没有第 %1 页（共 %2 页），已显示第 1 页。")
                      .arg(target.value.left(20))
                      .arg(viewer.pageCount());
        break;
    }
    case HelpTarget::Kind::Destination:
        if (showTarget(viewer, document->namedDestination(target.value))) return {};
        message = QStringLiteral("手册中没有名为%1的位置，已显示第 1 页。").arg(quoted(target.value));
        break;
    case HelpTarget::Kind::Bookmark: {
        // Held in a local so that the node pointer stays valid while it is used.
        const std::vector<viewer::OutlineNode> outline = document->outline();
        const viewer::OutlineNode* node = findBookmark(outline, target.value);
        if (node && showTarget(viewer, node->destination)) return {};
        // A found bookmark with an unusable destination and a missing bookmark get different
        // messages.
        message = node
                      ? QStringLiteral("书签%1不指向手册中的位置，已显示第 1 页。").arg(quoted(target.value))
                      : QStringLiteral("手册中没有标题为%1的书签，已显示第 1 页。").arg(quoted(target.value));
        break;
    }
    case HelpTarget::Kind::Search:
        if (findText && document->canFindText()) {
            findText(target.value);
            // The search result arrives later through findText's own callback, so nothing is
            // reported here.
            return {};
        }
        if (document->canFindText()) {
            // No find panel to hand the text to: the first match is shown.
            const viewer::ViewTarget match = document->findFirstText(target.value);
            if (showTarget(viewer, match))
                return QStringLiteral("%1首次出现在第 %2 页。")
                    .arg(quoted(target.value))
                    .arg(match.pageIndex + 1);
            message = QStringLiteral("手册中没有找到%1，已显示第 1 页。").arg(quoted(target.value));
            break;
        }
        // A document without text search shows page 1 and says so, without searching.
        viewer.setCurrentPageIndex(0);
        return QStringLiteral("此版本还不能查找文本，未查找%1。").arg(quoted(target.value));
    case HelpTarget::Kind::None:
        return {};
    }
    // Every failed case breaks to here: the first page is shown and its message returned.
    viewer.setCurrentPageIndex(0);
    return message;
}

} // namespace app
