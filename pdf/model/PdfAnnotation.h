// The annotations of a page (ISO 32000-1 §12.5): what every kind has — its rectangle, flags,
// appearance dictionary and appearance state. Kinds with more to them derive from PdfAnnotation
// (links in PdfLinkAnnotation.h, file attachments in PdfFileAttachment.h; markup annotations and
// form widgets belong here too).
#pragma once

#include "pdf/base/PdfObjects.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pdf {

class PdfPage;

struct PdfAnnotation {
    // The /F flags (ISO 32000-1 §12.5.3).
    enum Flag : uint32_t {
        Invisible = 1u << 0,
        Hidden = 1u << 1,
        Print = 1u << 2,
        NoZoom = 1u << 3,
        NoRotate = 1u << 4,
        NoView = 1u << 5,
        ReadOnly = 1u << 6,
        Locked = 1u << 7,
        ToggleNoView = 1u << 8,
        LockedContents = 1u << 9,
    };

    std::string subtype;           // /Subtype
    PdfRectangle rect;             // /Rect as written, default user space
    uint32_t flags = 0;            // /F
    Ref<PdfDictionary> dictionary; // the annotation
    int32_t objectNumber = kUndefined;
    Ref<PdfDictionary> appearance; // /AP, null when absent
    std::string appearanceState;   // /AS, empty when absent

    bool hasFlag(Flag flag) const { return (flags & flag) != 0; }
    // Whether the annotation is drawn on screen, or when printing (Hidden, NoView, Print).
    bool isShown(bool printing) const;
    // The normal appearance to draw: /AP /N as a stream, or the entry of /N for the appearance
    // state. Null when there is none; number gets its object number (kUndefined when direct).
    Ref<PdfStream> normalAppearance(int32_t* number = nullptr) const;

    // Reads what every annotation has; false when the object is not a dictionary.
    bool readCommon(const Ref<PdfDictionary>& annotation);
    // Every annotation of the page that is a dictionary, in /Annots order.
    static std::vector<PdfAnnotation> readPage(PdfPage& page);
};

} // namespace pdf
