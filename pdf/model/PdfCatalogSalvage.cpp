// Rebuilding the page list of a damaged file from the page objects that are left in it. Files cut
// short (an interrupted download or copy) lose the cross-reference data and the trailer, and
// often the page tree root, which many producers write last; the page objects before the cut
// are still there.
#include "pdf/model/PdfCatalog.h"

#include "pdf/base/PdfDocumentRepository.h"
#include "pdf/base/PdfException.h"
#include "pdf/model/PdfPageImpl.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace pdf {

namespace {

bool isBoxSet(const PdfRectangle& r) {
    return !(r.left == 0 && r.bottom == 0 && r.right == 0 && r.top == 0);
}

// A page tree node: /Type /Pages, or no /Type with /Kids and /Count (form fields also have
// /Kids, but no /Count).
bool looksLikeNode(const PdfDictionary& d) {
    std::string type = d.getName("Type");
    if (type == "Pages") return true;
    return type.empty() && d.getArray("Kids") && d.contains("Count") && !d.contains("FT");
}

// A page: /Type /Page, or no /Type (and no /Subtype, which annotations have) with content
// streams and either a media box or a parent.
bool looksLikePage(const PdfDictionary& d) {
    std::string type = d.getName("Type");
    if (type == "Page") return true;
    if (!type.empty() || d.contains("Subtype") || d.contains("Kids")) return false;
    auto contents = d.getRaw("Contents");
    if (!contents || !(contents->asReference() || contents->asArray())) return false;
    return d.contains("MediaBox") || d.contains("Parent");
}

using Position = std::pair<int64_t, int32_t>;

} // namespace

struct PdfCatalog::SalvageScan {
    std::map<int32_t, Ref<PdfDictionary>> nodes;
    std::map<int32_t, Ref<PdfDictionary>> pages;
    std::unordered_set<int32_t> visitedNodes;
    std::unordered_set<int32_t> placedPages;
};

void PdfCatalog::salvageNode(SalvageScan& scan, const Ref<PdfDictionary>& node,
                             const PdfPageTreeInheritance& inherited, int depth,
                             std::vector<std::pair<Ref<PdfDictionary>, PdfPageTreeInheritance>>& out) {
    if (depth > kMaxTreeDepth || !scan.visitedNodes.insert(node->number()).second) return;
    auto own = inherit(*node, inherited);
    auto kids = node->getArray("Kids");
    if (!kids) return;
    for (size_t i = 0; i < kids->count(); ++i) {
        auto raw = kids->raw(i);
        if (!raw || !raw->asReference()) continue;
        int32_t number = raw->number();
        if (auto n = scan.nodes.find(number); n != scan.nodes.end()) {
            salvageNode(scan, n->second, own, depth + 1, out);
            continue;
        }
        // A kid of a node is a page even when it lost its /Type.
        Ref<PdfDictionary> kid;
        if (auto p = scan.pages.find(number); p != scan.pages.end()) {
            kid = p->second;
        } else {
            kid = m_repository.getDictionary(number);
            if (!kid || !kid->getName("Type").empty() || kid->streamRef()) continue;
            kid->setNumber(number, raw->generation());
        }
        if (!scan.placedPages.insert(number).second) continue; // listed twice: shown once
        out.emplace_back(kid, own);
    }
}

void PdfCatalog::salvage(Ref<PdfDictionary> catalog) {
    m_dictionary = catalog ? catalog : makeRef<PdfDictionary>(&m_repository);
    m_pages.clear();
    m_pageByNumber.clear();
    m_visitedNodes.clear();
    m_missingKids = 0;

    SalvageScan scan;
    for (int32_t number : m_repository.objectNumbers()) {
        // Every page or node names its parent, its kids or its type; the byte test spares parsing
        // the fonts and images of the file.
        if (!m_repository.mayContain(number, "/Page") && !m_repository.mayContain(number, "/Kids") &&
            !m_repository.mayContain(number, "/Contents"))
            continue;
        auto object = m_repository.getObject(number);
        auto* dict = object ? object->asDictionary() : nullptr;
        if (!dict) continue;
        Ref<PdfDictionary> ref(dict);
        if (ref->number() == kUndefined) ref->setNumber(number, 0);
        if (looksLikeNode(*ref))
            scan.nodes[number] = ref;
        else if (looksLikePage(*ref))
            scan.pages[number] = ref;
    }
    if (catalog) {
        // The catalog's own root, even when it lost its /Type.
        int32_t root = catalog->getReferenceNumber("Pages");
        if (root != kUndefined && !scan.nodes.count(root)) {
            auto d = m_repository.getDictionary(root);
            if (d && d->getArray("Kids") && !d->streamRef()) scan.nodes[root] = d;
        }
    }

    // Groups of pages in their final order: one per surviving tree (a node whose parent is gone),
    // one per page that no surviving node reaches. Groups follow each other by file position.
    struct Group {
        Position position{INT64_MAX, 0};
        std::vector<std::pair<Ref<PdfDictionary>, PdfPageTreeInheritance>> pages;
    };
    std::vector<Group> groups;
    auto positionOf = [&](int32_t number) {
        auto p = m_repository.filePosition(number);
        return p.first < 0 ? Position{INT64_MAX, 0} : p;
    };
    PdfPageTreeInheritance none;
    for (auto& [number, node] : scan.nodes) {
        int32_t parent = node->getReferenceNumber("Parent");
        if (parent != number && scan.nodes.count(parent)) continue; // reached from its parent
        Group g;
        salvageNode(scan, node, none, 0, g.pages);
        if (g.pages.empty()) continue;
        for (auto& [page, inh] : g.pages)
            g.position = std::min(g.position, positionOf(page->number()));
        groups.push_back(std::move(g));
    }
    // Nodes in a loop of parents: each loop is read from its first node.
    for (auto& [number, node] : scan.nodes) {
        if (scan.visitedNodes.count(number)) continue;
        Group g;
        salvageNode(scan, node, none, 0, g.pages);
        if (g.pages.empty()) continue;
        for (auto& [page, inh] : g.pages)
            g.position = std::min(g.position, positionOf(page->number()));
        groups.push_back(std::move(g));
    }
    for (auto& [number, page] : scan.pages) {
        if (scan.placedPages.count(number)) continue;
        // A surviving parent that does not list the page: the page was removed in a later
        // revision of the file.
        int32_t parent = page->getReferenceNumber("Parent");
        if (scan.nodes.count(parent)) continue;
        Group g;
        g.position = positionOf(number);
        g.pages.emplace_back(page, none);
        groups.push_back(std::move(g));
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group& a, const Group& b) { return a.position < b.position; });

    // Pages without a media box anywhere up their surviving tree take the commonest one.
    std::map<std::tuple<float, float, float, float>, int> boxes;
    for (auto& g : groups)
        for (auto& [page, inh] : g.pages) {
            auto own = inherit(*page, inh);
            if (isBoxSet(own.mediaBox))
                ++boxes[{own.mediaBox.left, own.mediaBox.bottom, own.mediaBox.right, own.mediaBox.top}];
        }
    PdfRectangle fallback{0, 0, 612, 792};
    int best = 0;
    for (auto& [box, count] : boxes)
        if (count > best) {
            best = count;
            fallback = PdfRectangle{std::get<0>(box), std::get<1>(box), std::get<2>(box), std::get<3>(box)};
        }

    for (auto& g : groups)
        for (auto& [page, inh] : g.pages) {
            if (m_pageByNumber.count(page->number())) continue;
            PdfPageTreeInheritance withBox = inh;
            if (!isBoxSet(withBox.mediaBox)) withBox.mediaBox = fallback;
            addPage(page, withBox, true);
        }
    if (m_pages.empty()) pdfAbort();
    m_salvaged = true;
}

} // namespace pdf
