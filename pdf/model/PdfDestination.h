// Destinations (ISO 32000-1 §12.3.2): a page and a way to show it, read from the arrays of
// outline entries, link annotations and go-to actions; and the target, the viewer's form of one.
#pragma once

#include "pdf/base/PdfObjects.h"

#include <string>

namespace pdf {

class PdfCatalog;
class PdfNavigationStore;

enum class PdfTargetMode {
    XYZ,
    Fit,
    FitHorizontally,
    FitVertically,
    FitRectangle,
    FitBBox,
    FitBBoxHorizontally,
    FitBBoxVertically
};

// A coordinate or zoom the file leaves out (null, missing, not a number).
inline constexpr float kUnsetCoordinate = -2147483648.0f;
inline bool isCoordinateSet(float value) {
    return value != kUnsetCoordinate;
}

// A place in the document to show. The page index is 0-based; kUndefined when unknown.
struct PdfTarget {
    double height = -2147483647;
    PdfTargetMode mode = PdfTargetMode::XYZ;
    int32_t pageIndex = kUndefined;
    double width = -2147483647;
    float x = kUnsetCoordinate;
    float y = kUnsetCoordinate;
    float zoom = kUnsetCoordinate;

    static PdfTarget invalid() { return {}; }
    static PdfTarget create(PdfTargetMode mode, int32_t pageIndex, float x, float y, double width,
                            double height, float zoom) {
        PdfTarget t;
        t.mode = mode;
        t.pageIndex = pageIndex;
        t.x = x;
        t.y = y;
        t.width = width;
        t.height = height;
        t.zoom = zoom;
        return t;
    }
    bool isValid() const { return pageIndex != kUndefined; }
};

// One destination. The kind decides which of the values are read and shown.
class PdfDestination : public PdfReferencedObject {
public:
    // The kind's name as written in the array ("XYZ", "FitH", ...).
    static const char* kindName(PdfTargetMode kind);
    // False for names that are no destination kind.
    static bool kindFromName(std::string_view name, PdfTargetMode& kind);

    // Reads a destination array: [page /Kind values...]. Null for an empty array or an unknown
    // kind; a FitH, FitV, FitBH or FitBV array whose length is not 2, 3 or 5 throws PdfException.
    static Ref<PdfDestination> fromArray(const PdfArray& array, PdfCatalog* catalog);

    PdfTargetMode kind() const { return m_kind; }
    float left() const { return m_left; }
    float top() const { return m_top; }
    float zoom() const { return m_zoom; }
    // FitR only: normalised, all zero when the array was too short.
    const PdfRectangle& rectangle() const { return m_rectangle; }
    int32_t objectNumber() const { return m_objectNumber; }

    // Turns the page element into a page on first use: a page reference becomes that page of
    // the document (none when no page has the number), an integer a page index. For an internal
    // jump a page index below the page count also becomes that page.
    void resolvePage(bool internal);
    // The index of the resolved page, -1 when the page is not in the document; or the page
    // index given as a number.
    int32_t pageIndex();
    bool hasPage() const { return m_hasPage; }
    // The document the destination was read from; only compared, never followed after resolving.
    const PdfCatalog* catalog() const { return m_catalog; }

    // The viewer's form: mode, point or rectangle, zoom (0 counts as unset); the top is limited
    // to the height of the page's crop box when the page is known.
    PdfTarget target();

    // Forgets the document (it is going away); an unresolved page stays unknown.
    void detach();

private:
    PdfDestination(PdfTargetMode kind, PdfCatalog* catalog) : m_kind(kind), m_catalog(catalog) {}
    void readArray(const PdfArray& array);
    float limitedTop() const;

    PdfTargetMode m_kind;
    PdfCatalog* m_catalog;
    int32_t m_objectNumber = kUndefined;
    Ref<PdfBase> m_pageObject; // the raw first element until the page is resolved
    bool m_pageResolved = false;
    bool m_hasPage = false;   // the page was given by reference (found or not)
    int32_t m_pageFound = -1; // index of the referenced page, -1 when not in the document
    float m_pageHeight = 0;   // absolute height of that page's crop box
    int32_t m_pageIndex = -1; // a page index given as a number
    bool m_indexConverted = false;
    float m_left = kUnsetCoordinate;
    float m_top = kUnsetCoordinate;
    float m_zoom = kUnsetCoordinate;
    PdfRectangle m_rectangle;
};

// What outline entries, links and go-to actions store: a destination, or the name of a named
// destination looked up once on first use.
class PdfDestinationInfo : public PdfReferencedObject {
public:
    explicit PdfDestinationInfo(Ref<PdfDestination> destination) : m_destination(std::move(destination)) {}
    explicit PdfDestinationInfo(std::string name) : m_name(std::move(name)) {}

    const std::string& name() const { return m_name; }
    bool isNamed() const { return !m_name.empty(); }
    // The destination held now (a name not yet looked up gives none).
    const Ref<PdfDestination>& heldDestination() const { return m_destination; }

    // Looks a name up once in the document's named destinations (none when unknown); for an
    // internal jump the page is resolved as well.
    Ref<PdfDestination> destination(PdfNavigationStore* store, bool internal);

private:
    Ref<PdfDestination> m_destination;
    std::string m_name;
    bool m_lookedUp = false;
};

} // namespace pdf
