/*
 * Reads the document catalog's page tree into a flat list of pages, walking /Pages nodes
 * depth-first so that each page's boxes, user unit, rotation and resources come from its own
 * entries laid over those of its ancestors. read() resets all per-tree state and starts readNode()
 * at the root. readNode() and addPage() share m_visitedNodes and m_pageByNumber to refuse loops
 * and repeated pages, and addPage() settles the crop, bleed and art boxes before building each
 * PdfPageImpl. sharedResources() hands out one resources object per resource dictionary, guarded
 * by m_cacheLock, so pages and nodes naming the same dictionary share it.
 */
#include "pdf/model/PdfCatalog.h"

#include "pdf/base/PdfDocumentRepository.h"
#include "pdf/base/PdfException.h"
#include "pdf/model/PdfPageImpl.h"
#include "pdf/model/PdfResourcesImpl.h"

#include <algorithm>
#include <unordered_set>

namespace pdf {

namespace {

// /MediaBox and the other boxes: four numbers give left, bottom, right, top with bottom and top
// put in order (left and right are kept as written); anything else reads as all zero, which
// counts as not set. A missing entry gives nullopt.
std::optional<PdfRectangle> readBox(const PdfDictionary& dict, std::string_view key) {
    // The raw entry is checked first so that only an absent key gives nullopt; a present but
    // unusable entry falls through to the default rectangle.
    auto raw = dict.getRaw(key);
    if (!raw) return std::nullopt;
    auto value = dict.get(key);
    PdfRectangle r;
    if (auto* a = value ? value->asArray() : nullptr) {
        if (a->count() >= 4) {
            double v[4];
            bool ok = true;
            // The loop stops at the first element that is not a number, leaving ok false and r at
            // its default; elements past the fourth are ignored.
            for (int i = 0; i < 4 && ok; ++i) {
                auto e = a->get(i);
                ok = e && e->asNumber();
                if (ok) v[i] = e->asNumber()->doubleValue();
            }
            if (ok) {
                r = PdfRectangle{float(v[0]), float(v[1]), float(v[2]), float(v[3])};
                // Example: [0 792 612 0] becomes left 0, bottom 0, right 612, top 792.
                if (r.bottom > r.top) std::swap(r.bottom, r.top);
            }
        }
    }
    return r;
}

bool isSet(const PdfRectangle& r) {
    // Only the exact all-zero rectangle counts as unset; a degenerate box such as [10 10 10 10] is
    // set.
    return !(r.left == 0 && r.bottom == 0 && r.right == 0 && r.top == 0);
}

// Both rectangles are normalized first, so a box written with left and right swapped still
// compares by its actual extent.
bool lies(const PdfRectangle& inner, const PdfRectangle& outer) {
    auto i = inner.normalized(), o = outer.normalized();
    return i.left >= o.left && i.bottom >= o.bottom && i.right <= o.right && i.top <= o.top;
}

} // namespace

PdfCatalog::PdfCatalog(PdfDocument* document, PdfDocumentRepository& repository)
    : m_document(document), m_repository(repository) {}

PdfCatalog::~PdfCatalog() = default;

PdfPage* PdfCatalog::page(int index) const {
    if (index < 0 || index >= int(m_pages.size())) return nullptr;
    return m_pages[size_t(index)].get();
}

int PdfCatalog::pageIndexOfNumber(int32_t number) const {
    auto it = m_pageByNumber.find(number);
    return it == m_pageByNumber.end() ? -1 : it->second;
}

// All lists and counters are cleared before the walk, so reading a second catalog does not mix in
// pages of the first.
void PdfCatalog::read(Ref<PdfDictionary> catalog) {
    if (!catalog) pdfAbort();
    m_dictionary = catalog;
    auto pages = catalog->getDictionary("Pages");
    if (!pages) pdfAbort();
    // A /Pages dictionary without a number gets the catalog's reference number, so the visited set
    // can catch a kid that points back at the root.
    if (pages->number() == kUndefined) pages->setNumber(catalog->getReferenceNumber("Pages"), 0);
    m_pages.clear();
    m_pageByNumber.clear();
    m_visitedNodes.clear();
    m_missingKids = 0;
    m_salvaged = false;
    PdfPageTreeInheritance none;
    readNode(pages, none, 0);
}

// Starts from a copy of the parent's values and replaces each one this dictionary sets; all-zero
// boxes, a user unit outside (0, 1e6) and a /Resources without a dictionary keep the parent's
// value, so inherited values pass through nodes that lack them.
PdfPageTreeInheritance PdfCatalog::inherit(const PdfDictionary& dict, const PdfPageTreeInheritance& parent) {
    PdfPageTreeInheritance own = parent;
    auto take = [&](std::string_view key, PdfRectangle& target) {
        if (auto box = readBox(dict, key); box && isSet(*box)) target = *box;
    };
    take("MediaBox", own.mediaBox);
    take("BleedBox", own.bleedBox);
    take("TrimBox", own.trimBox);
    take("ArtBox", own.artBox);
    if (auto u = dict.get("UserUnit"); u && u->asNumber()) {
        double v = u->asNumber()->doubleValue();
        if (v > 0 && v < 1e6) own.userUnit = v;
    }
    if (auto r = dict.get("Rotate"); r && r->asNumber()) {
        // hasRotation records that /Rotate was written, so an explicit 0 on a child overrides a
        // parent's 90.
        own.hasRotation = true;
        own.rotation = PdfPageImpl::normaliseRotation(r->asNumber()->intValue());
    }
    if (auto res = sharedResources(dict)) own.resources = res;
    return own;
}

void PdfCatalog::readNode(const Ref<PdfDictionary>& node, const PdfPageTreeInheritance& inherited,
                          int depth) {
    // Depth counts nested /Pages nodes only; the root is depth 0.
    if (depth > kMaxTreeDepth) pdfAbort();
    int32_t number = node->number();
    // A node without a number cannot be tracked and skips the repeat check.
    if (number != kUndefined) {
        // A node reached again (a loop in /Kids, or a node shared by two parents) makes the tree unreadable.
        if (!m_visitedNodes.insert(number).second) pdfAbort();
    }
    std::string type = node->getName("Type");
    auto kids = node->getArray("Kids");
    // A dictionary typed as anything but /Pages, or one without /Kids, is a leaf; an untyped
    // dictionary with /Kids is read as a node.
    if ((!type.empty() && type != "Pages") || !kids) {
        // A /Pages entry that points straight at a page gives that one page.
        if (type == "Page") addPage(node, inherited);
        return;
    }
    // The node's own entries are merged once here and handed to every kid.
    auto own = inherit(*node, inherited);
    for (size_t i = 0; i < kids->count(); ++i) {
        auto raw = kids->raw(i);
        // Direct or null kids are skipped without counting as missing.
        if (!raw || !raw->asReference()) continue;
        auto kid = m_repository.getDictionary(raw->number());
        if (!kid) {
            // Counted rather than fatal; loadFromMemory uses this count to choose between aborting
            // and salvaging.
            ++m_missingKids;
            continue;
        }
        // The kid takes its reference number and generation so the repeat checks and
        // pageIndexOfNumber can find it.
        kid->setNumber(raw->number(), raw->generation());
        // Anything not typed /Pages goes to addPage, which aborts unless it is /Page; an untyped
        // kid with /Kids is refused there rather than read as a node.
        if (kid->getName("Type") == "Pages")
            readNode(kid, own, depth + 1);
        else
            addPage(kid, own);
    }
}

void PdfCatalog::addPage(const Ref<PdfDictionary>& dict, const PdfPageTreeInheritance& inherited,
                         bool untypedAllowed) {
    std::string type = dict->getName("Type");
    // An untyped page is accepted only when untypedAllowed is true, which salvage passes for pages
    // that lost their /Type.
    if (type != "Page" && !(untypedAllowed && type.empty())) pdfAbort();
    int32_t number = dict->number();
    if (number != kUndefined && m_pageByNumber.count(number)) pdfAbort(); // one page object twice
    // The page's own entries are merged over the inherited ones, so a page-level /MediaBox or
    // /Rotate wins.
    auto own = inherit(*dict, inherited);
    PdfPageImpl::Attributes a;
    a.mediaBox = own.mediaBox;
    // The crop box is the page's own (else its media box), clipped to the media box.
    auto crop = readBox(*dict, "CropBox");
    a.cropBox = crop && isSet(*crop) ? *crop : a.mediaBox;
    // Example: media [0 0 612 792] and crop [-10 100 700 800] clip to [0 100 612 792]; a crop box
    // wholly outside the media box leaves an empty intersection, and the media box is used
    // instead.
    if (isSet(a.mediaBox) && isSet(a.cropBox) && !lies(a.cropBox, a.mediaBox)) {
        auto m = a.mediaBox.normalized(), c = a.cropBox.normalized();
        PdfRectangle clipped{std::max(m.left, c.left), std::max(m.bottom, c.bottom),
                             std::min(m.right, c.right), std::min(m.top, c.top)};
        a.cropBox = (clipped.left > clipped.right || clipped.bottom > clipped.top) ? a.mediaBox : clipped;
    }
    // Bleed and art boxes default to the final, clipped crop box; the trim box stays as inherited,
    // possibly all zero.
    a.bleedBox = isSet(own.bleedBox) ? own.bleedBox : a.cropBox;
    a.artBox = isSet(own.artBox) ? own.artBox : a.cropBox;
    a.trimBox = own.trimBox;
    // A user unit that is not positive falls back to 1.
    a.userUnit = own.userUnit > 0 ? own.userUnit : 1;
    a.rotation = own.hasRotation ? own.rotation : 0;
    a.resources = own.resources;
    // Taken before push_back, so the index equals the page's position in m_pages.
    int index = int(m_pages.size());
    m_pages.push_back(std::make_unique<PdfPageImpl>(m_document, dict, index, std::move(a)));
    if (number != kUndefined) m_pageByNumber[number] = index;
}

// An indirect /Resources is keyed by its own object number and built from the repository and that
// number; a direct one is keyed by the holder's number, or its stream's number, and built from the
// dictionary. A direct dictionary on a holder with no number gets a new, uncached object on each
// call.
std::shared_ptr<PdfResourcesImpl> PdfCatalog::sharedResources(const PdfDictionary& holder) {
    auto raw = holder.getRaw("Resources");
    if (!raw) return nullptr;
    if (raw->asReference()) {
        // Shared by number and read on first use.
        std::lock_guard<std::mutex> lock(m_cacheLock);
        auto& slot = m_resources[raw->number()];
        if (!slot) slot = std::make_shared<PdfResourcesImpl>(&m_repository, raw->number());
        return slot;
    }
    auto value = holder.get("Resources");
    auto* dict = value ? value->dictionaryOf() : nullptr;
    if (!dict) return nullptr;
    int32_t key = holder.number();
    if (key == kUndefined && holder.streamRef()) key = holder.streamRef()->number();
    if (key == kUndefined) return std::make_shared<PdfResourcesImpl>(Ref<PdfDictionary>(dict));
    std::lock_guard<std::mutex> lock(m_cacheLock);
    auto& slot = m_resources[key];
    if (!slot) slot = std::make_shared<PdfResourcesImpl>(Ref<PdfDictionary>(dict));
    return slot;
}

} // namespace pdf
