/*
 * Converts the engine's navigation data into viewer types: outline trees, named destinations, the
 * first text match and runnable link or button operations. An operation is wrapped in
 * EngineOperation, which prepares it once, then detaches it from the navigation store and later
 * drives the viewer's InteractivityController through ControllerAdapter. Lookups catch the
 * engine's exceptions and return empty results, so callers get an empty list, a null operation or
 * a default ViewTarget rather than an error.
 */
#include "viewer/engine/EngineNavigation.h"
#include "viewer/engine/EngineOperation.h"

#include "pdf/base/PdfException.h"
#include "pdf/model/PdfDocument.h"
#include "pdf/model/PdfLinkAnnotation.h"
#include "pdf/model/PdfNavigationStore.h"
#include "pdf/model/PdfOutline.h"
#include "pdf/text/PdfDocumentText.h"
#include "pdf/text/PdfTextRanges.h"
#include "pdf/text/PdfTextSearch.h"

#include <algorithm>
#include <new>

namespace viewer {

namespace {

ViewTarget toViewTarget(const pdf::PdfTarget& t) {
    ViewTarget v;
    v.mode = ViewTarget::Mode(int(t.mode)); // both list the modes in the same order
    // The engine's undefined page marker becomes the viewer's unset page, so the view keeps its
    // current page.
    v.pageIndex = t.pageIndex == pdf::kUndefined ? ViewTarget::kUnsetPage : t.pageIndex;
    v.x = t.x;
    v.y = t.y;
    v.width = t.width;
    v.height = t.height;
    v.zoom = t.zoom;
    return v;
}

// The engine's controller interface on top of the viewer's.
class ControllerAdapter : public pdf::IPdfInteractivityController {
public:
    explicit ControllerAdapter(InteractivityController& viewer) : m_viewer(viewer) {}
    void goToFirstPage() override { m_viewer.goToFirstPage(); }
    void goToLastPage() override { m_viewer.goToLastPage(); }
    void goToNextPage() override { m_viewer.goToNextPage(); }
    void goToPrevPage() override { m_viewer.goToPrevPage(); }
    void openUri(const std::string& address) override { m_viewer.openUri(QString::fromStdString(address)); }
    void showDocumentPosition(const pdf::PdfTarget& target) override {
        m_viewer.showDocumentPosition(toViewTarget(target));
    }

private:
    InteractivityController& m_viewer;
};

// Holds the engine's operation with everything it needs already read (destinations, their
// pages, /Next chains), so running it later never reads the document again and stays safe
// after the document was closed or replaced.
class EngineOperation : public InteractiveOperation {
public:
    explicit EngineOperation(pdf::PdfInteractiveOperation operation) : m_operation(std::move(operation)) {
        // prepare must run while the store is still set, because it reads everything the operation
        // needs. Clearing the store afterwards means execute cannot reach the document.
        m_operation.prepare();
        m_operation.store = nullptr;
    }
    void execute(InteractivityController& controller) const override {
        ControllerAdapter adapter(controller);
        try {
            // Engine errors during execution are swallowed, so a broken action simply does
            // nothing.
            m_operation.execute(adapter);
        } catch (const pdf::PdfException&) {
        } catch (const pdf::PdfAbortException&) {
        }
    }

private:
    // mutable lets the const execute run the stored operation.
    mutable pdf::PdfInteractiveOperation m_operation;
};

void appendChildren(const pdf::PdfOutlineItem& item, std::vector<OutlineNode>& out) {
    // Walks siblings through first/next and recurses into each entry's children, so the result
    // mirrors the outline tree depth-first.
    for (pdf::PdfOutline* entry = item.first(); entry; entry = entry->next()) {
        OutlineNode node;
        node.title = QString::fromStdString(entry->title());
        if (const auto& c = entry->color()) node.color = QColor::fromRgbF(c->at(0), c->at(1), c->at(2));
        node.bold = entry->isBold();
        node.italic = entry->isItalic();
        // An entry is shown expanded only if it has children and is not marked closed.
        node.open = entry->hasChildren() && !entry->isClosed();
        try {
            // If the destination cannot be resolved, the node keeps its default page and target,
            // but still gets its operation and children.
            if (pdf::Ref<pdf::PdfDestination> dest = entry->actualDestination()) {
                const int32_t page = dest->target().pageIndex;
                node.pageIndex = page == pdf::kUndefined ? -1 : page;
                node.destination = toViewTarget(dest->target());
            }
        } catch (const pdf::PdfException&) {
        } catch (const pdf::PdfAbortException&) {
        }
        node.operation = wrapEngineOperation(entry->operation());
        appendChildren(*entry, node.children);
        out.push_back(std::move(node));
    }
}

} // namespace

InteractiveOperationPtr wrapEngineOperation(const pdf::PdfInteractiveOperation& operation) {
    if (!operation.isValid()) return nullptr;
    try {
        return std::make_shared<EngineOperation>(operation);
    } catch (const pdf::PdfException&) {
    } catch (const pdf::PdfAbortException&) {
    }
    return nullptr;
}

std::vector<OutlineNode> engineOutline(pdf::PdfDocument& document) {
    std::vector<OutlineNode> nodes;
    if (!document.isLoaded()) return nodes;
    try {
        // The callback may be given a null root, which adds nothing.
        pdf::PdfNavigationStore::of(document).visitOutlines([&](pdf::PdfOutlines* root) {
            if (root) appendChildren(*root, nodes);
        });
    } catch (const pdf::PdfException&) {
        // The entries read before the error are shown.
    } catch (const pdf::PdfAbortException&) {
    }
    return nodes;
}

ViewTarget engineNamedDestination(pdf::PdfDocument& document, const QString& name) {
    if (!document.isLoaded() || name.isEmpty()) return {};
    // Names are byte strings: try the UTF-8 bytes, then the UTF-16BE text string.
    const QByteArray utf8 = name.toUtf8();
    // 0xFE 0xFF is the UTF-16BE byte order mark that PDF text strings start with. Each UTF-16 code
    // unit is then appended high byte first, e.g. "A" becomes FE FF 00 41.
    QByteArray utf16("\xFE\xFF", 2);
    for (QChar c : name)
        utf16.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    try {
        pdf::PdfNavigationStore& store = pdf::PdfNavigationStore::of(document);
        // The UTF-8 key is tried first. The first key that resolves wins.
        for (const QByteArray& key : {utf8, utf16})
            if (pdf::Ref<pdf::PdfDestination> dest = store.resolvedNamedDestination(key.toStdString()))
                return toViewTarget(dest->target());
    } catch (const pdf::PdfException&) {
    } catch (const pdf::PdfAbortException&) {
    }
    return {};
}

ViewTarget engineFindFirstText(pdf::PdfDocument& document, const QString& text) {
    // Text that is only whitespace is not searched.
    if (!document.isLoaded() || text.trimmed().isEmpty()) return {};
    try {
        pdf::PdfDocumentSequentialTextSearch search(document);
        const pdf::PdfDocumentTextSearchResult found = search.find(text.toStdString(), 0, {});
        if (found.status != pdf::PdfDocumentTextSearchStatus::tssFound) return {};
        ViewTarget target;
        target.pageIndex = found.range.pageIndex;
        const auto content = pdf::PdfDocumentText::of(document).content(document, found.range.pageIndex);
        // Without text content or match rectangles, the target still names the page but has no
        // position.
        if (!content) return target;
        const std::vector<pdf::PdfOrientedRect> rects = pdf::rangeRects(*content, found.range);
        if (rects.empty()) return target;
        // Recognised text is placed from the crop box's lower left corner; a target is in user
        // space. The match shows a little below the top of the view, from the page's left edge.
        constexpr float kMargin = 36;
        const pdf::PdfRectangle box = rects.front().boundingBox();
        const pdf::PdfRectangle& crop = content->cropBox;
        const float cropTop = std::max(crop.top, crop.bottom);
        target.x = std::min(crop.left, crop.right);
        // The box top is measured from the crop box's lower edge, so the crop bottom is added to
        // get user space. For a top of 700, a crop from 0 to 792 gives min(700+0+36, 792) = 736,
        // and the view starts just above the match.
        target.y =
            std::min(std::max(box.top, box.bottom) + std::min(crop.top, crop.bottom) + kMargin, cropTop);
        return target;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const pdf::PdfException&) {
    } catch (const pdf::PdfAbortException&) {
    } catch (const std::exception&) {
    }
    return {};
}

} // namespace viewer
