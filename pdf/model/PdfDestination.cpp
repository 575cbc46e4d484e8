/*
 * Parses destination arrays into PdfDestination objects and turns them into PdfTarget values for
 * the viewer. fromArray() picks the kind from the second element through the kKinds table, and
 * readArray() keeps only the values that kind uses while holding the first element raw.
 * resolvePage() later maps that element to a page index through the catalog; pageIndex() and
 * target() call it before reading the result. PdfDestinationInfo defers a named destination to a
 * single lookup in the navigation store and resolves its page under the store's lock.
 */
#include "pdf/model/PdfDestination.h"

#include "pdf/base/PdfException.h"
#include "pdf/model/PdfCatalog.h"
#include "pdf/model/PdfNavigationStore.h"
#include "pdf/model/PdfPage.h"

#include <cmath>
#include <mutex>

namespace pdf {

namespace {

struct KindEntry {
    PdfTargetMode kind;
    const char* name;
};
// kindName and kindFromName both search this table in order; names match exactly and
// case-sensitively.
constexpr KindEntry kKinds[] = {
    {PdfTargetMode::XYZ, "XYZ"},
    {PdfTargetMode::Fit, "Fit"},
    {PdfTargetMode::FitHorizontally, "FitH"},
    {PdfTargetMode::FitVertically, "FitV"},
    {PdfTargetMode::FitRectangle, "FitR"},
    {PdfTargetMode::FitBBox, "FitB"},
    {PdfTargetMode::FitBBoxHorizontally, "FitBH"},
    {PdfTargetMode::FitBBoxVertically, "FitBV"},
};

// A number as single precision; anything else (null, string, name, absent) is unset.
float coordinateAt(const PdfArray& array, size_t index) {
    Ref<PdfBase> value = array.get(index);
    const PdfNumericObject* number = value ? value->asNumber() : nullptr;
    if (!number) return kUnsetCoordinate;
    double d = number->doubleValue();
    // NaN and infinities also count as unset, so the float cast never carries them into a target.
    if (!std::isfinite(d)) return kUnsetCoordinate;
    return float(d);
}

bool isOneValueKind(PdfTargetMode kind) {
    return kind == PdfTargetMode::FitHorizontally || kind == PdfTargetMode::FitVertically ||
           kind == PdfTargetMode::FitBBoxHorizontally || kind == PdfTargetMode::FitBBoxVertically;
}

} // namespace

const char* PdfDestination::kindName(PdfTargetMode kind) {
    for (const auto& entry : kKinds)
        if (entry.kind == kind) return entry.name;
    // A kind missing from the table names itself XYZ.
    return "XYZ";
}

bool PdfDestination::kindFromName(std::string_view name, PdfTargetMode& kind) {
    for (const auto& entry : kKinds) {
        if (name == entry.name) {
            kind = entry.kind;
            return true;
        }
    }
    return false;
}

Ref<PdfDestination> PdfDestination::fromArray(const PdfArray& array, PdfCatalog* catalog) {
    // An array holding only the page element defaults to XYZ with every value unset.
    if (array.empty()) return {};
    std::string kindText = "XYZ";
    if (array.count() >= 2) {
        Ref<PdfBase> second = array.get(1);
        // The kind may be written as a name or a string; any other second element leaves XYZ.
        if (second && second->asName())
            kindText = second->asName()->name();
        else if (second && second->asString())
            kindText = second->asString()->bytes();
    }
    PdfTargetMode kind;
    if (!kindFromName(kindText, kind)) return {};
    Ref<PdfDestination> destination(new PdfDestination(kind, catalog));
    destination->m_objectNumber = array.number();
    destination->readArray(array);
    return destination;
}

void PdfDestination::readArray(const PdfArray& array) {
    const size_t n = array.count();
    // Kept raw, not resolved, so the page reference can be looked up by number in the catalog
    // later.
    m_pageObject = array.raw(0);
    if (m_kind == PdfTargetMode::XYZ) {
        // [page /XYZ top] is read as the top alone, [page /XYZ left top zoom] in full.
        if (n >= 3) m_top = coordinateAt(array, 2);
        // With four or more elements the third is left and the fourth top, overriding the
        // three-element reading; e.g. [p /XYZ 72 700 0] gives left 72, top 700, zoom 0.
        if (n >= 4) {
            m_left = coordinateAt(array, 2);
            m_top = coordinateAt(array, 3);
        }
        m_zoom = n >= 5 ? coordinateAt(array, 4) : kUnsetCoordinate;
    } else if (isOneValueKind(m_kind)) {
        // Lengths 3 and 5 both take the value at index 2, and the last two of a length-5 array are
        // ignored; length 4 is refused.
        if (n != 2 && n != 3 && n != 5) raisePdfException();
        float value = n == 2 ? kUnsetCoordinate : coordinateAt(array, 2);
        if (m_kind == PdfTargetMode::FitHorizontally || m_kind == PdfTargetMode::FitBBoxHorizontally)
            m_top = value;
        else
            m_left = value;
    } else if (m_kind == PdfTargetMode::FitRectangle && n >= 6) {
        float left = coordinateAt(array, 2), bottom = coordinateAt(array, 3);
        float right = coordinateAt(array, 4), top = coordinateAt(array, 5);
        if (left > right) std::swap(left, right);
        if (bottom > top) std::swap(bottom, top);
        m_rectangle = {left, bottom, right, top};
    }
}

void PdfDestination::resolvePage(bool internal) {
    // The lookup happens on the first call only; m_pageObject is moved out so the raw element is
    // dropped once used, and later calls run just the internal conversion below.
    if (!m_pageResolved) {
        m_pageResolved = true;
        Ref<PdfBase> element = std::move(m_pageObject);
        if (element && element->asReference()) {
            m_hasPage = true;
            // An unknown reference still sets m_hasPage with m_pageFound -1, so pageIndex()
            // reports -1 rather than a number.
            int32_t index = m_catalog ? m_catalog->pageIndexOfNumber(element->number()) : -1;
            m_pageFound = index;
            if (index >= 0) {
                if (PdfPage* page = m_catalog->page(index))
                    m_pageHeight = std::fabs(page->cropBox().height());
            }
        } else if (element && element->objectType() == PdfBaseType::Integer) {
            // Only an integer first element is taken as a page index; a real number or anything
            // else leaves -1.
            m_pageIndex = element->asNumber()->intValue();
        }
    }
    // An internal jump turns a page number into that page of this document.
    if (internal && !m_hasPage && !m_indexConverted && m_catalog && m_pageIndex >= 0 &&
        m_pageIndex < m_catalog->pageCount()) {
        m_indexConverted = true;
        m_hasPage = true;
        m_pageFound = m_pageIndex;
        if (PdfPage* page = m_catalog->page(m_pageIndex)) m_pageHeight = std::fabs(page->cropBox().height());
        m_pageIndex = -1;
    }
}

int32_t PdfDestination::pageIndex() {
    resolvePage(false);
    // Gives -1 for a referenced page not in the document; otherwise the number as given, or -1
    // when none was.
    return m_hasPage ? m_pageFound : m_pageIndex;
}

float PdfDestination::limitedTop() const {
    // Limited only when a referenced page was found; e.g. a top of 900 on a page whose crop box is
    // 792 high becomes 792.
    if (isCoordinateSet(m_top) && m_hasPage && m_pageFound >= 0) return std::min(m_top, m_pageHeight);
    return m_top;
}

PdfTarget PdfDestination::target() {
    const int32_t page = pageIndex();
    const float u = kUnsetCoordinate;
    switch (m_kind) {
    case PdfTargetMode::XYZ: {
        // A zoom of 0 is passed on as unset.
        float zoom = (m_zoom == 0 || !isCoordinateSet(m_zoom)) ? u : m_zoom;
        return PdfTarget::create(m_kind, page, m_left, limitedTop(), 0, 0, zoom);
    }
    case PdfTargetMode::FitHorizontally:
    case PdfTargetMode::FitBBoxHorizontally:
        return PdfTarget::create(m_kind, page, u, limitedTop(), 0, 0, u);
    case PdfTargetMode::FitVertically:
    case PdfTargetMode::FitBBoxVertically:
        return PdfTarget::create(m_kind, page, m_left, u, 0, 0, u);
    case PdfTargetMode::FitRectangle:
        // FitR gives its left and top corner with width and height; this top is not limited by the
        // page height.
        return PdfTarget::create(m_kind, page, m_rectangle.left, m_rectangle.top, m_rectangle.width(),
                                 m_rectangle.height(), u);
    case PdfTargetMode::Fit:
    case PdfTargetMode::FitBBox:
        break;
    }
    // Fit and FitB carry only the mode and page.
    return PdfTarget::create(m_kind, page, u, u, 0, 0, u);
}

void PdfDestination::detach() {
    // Marked resolved so a later resolvePage() never looks the page up through a catalog that is
    // gone; the internal conversion also needs m_catalog and no longer runs.
    m_pageObject = nullptr;
    m_pageResolved = true;
    m_catalog = nullptr;
}

Ref<PdfDestination> PdfDestinationInfo::destination(PdfNavigationStore* store, bool internal) {
    // The lookup runs once even when it finds nothing; a call without a store leaves it for a
    // later call with one.
    if (!m_destination && !m_lookedUp && store) {
        m_lookedUp = true;
        m_destination = store->namedDestination(m_name);
    }
    if (m_destination) {
        if (store) {
            // Resolving reads the catalog and changes the destination, so it runs under the
            // store's recursive lock when a store is given.
            std::lock_guard<std::recursive_mutex> lock(store->lock());
            m_destination->resolvePage(internal);
        } else {
            m_destination->resolvePage(internal);
        }
    }
    return m_destination;
}

} // namespace pdf
