// One page: effective boxes, rotation, resources, content and annotations, with its lock.
#pragma once

#include "pdf/base/PdfObjects.h"

#include <memory>
#include <mutex>
#include <string>

namespace pdf {

class PdfDocument;
class PdfResources;

class PdfPage {
public:
    virtual ~PdfPage() = default;

    virtual int index() const = 0; // 0-based position in the document
    virtual int32_t objectNumber() const = 0;
    virtual Ref<PdfDictionary> dictionary() const = 0;

    // Effective boxes after inheritance; the crop box is clipped to the media box.
    virtual PdfRectangle mediaBox() const = 0;
    virtual PdfRectangle cropBox() const = 0;
    virtual PdfRectangle bleedBox() const = 0;
    virtual PdfRectangle trimBox() const = 0;
    virtual PdfRectangle artBox() const = 0;
    virtual double userUnit() const = 0;
    // Normalised to 0, 90, 180 or 270.
    virtual int rotation() const = 0;
    // Turns the page: the angle (a multiple of 90, normalised) is what the page shows from now
    // on and what a save writes as its /Rotate. The document is told it changed.
    virtual void setRotation(int /*degrees*/) {}
    // True once setRotation() gave the page an angle other than the one it was read with.
    virtual bool rotationChanged() const { return false; }

    // The effective resources (inherited when the page has none); null when there are none.
    virtual PdfResources* resources() const = 0;
    virtual Ref<PdfDictionary> resourcesDictionary() const = 0;
    // The decoded data of all /Contents streams, each followed by a space.
    virtual std::string contentData() const = 0;
    virtual Ref<PdfArray> annotations() const = 0;

    // Guards the page's lazily built data while it is drawn, exported, packed or read for text.
    virtual std::recursive_mutex& lock() const = 0;
    // Releases lazily built data (parsed content, annotations, recognised text) to save memory.
    virtual void pack() = 0;

    virtual PdfDocument* document() const = 0;
};

} // namespace pdf
