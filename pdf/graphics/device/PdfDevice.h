// What the content interpreter hands to whoever consumes a page: the painting device, a text
// recogniser, a printer. The interpreter keeps the graphics state, builds paths and positions
// glyphs; a device receives the results in device space and decides what to do with them.
//
// A device is driven by one interpreter at a time (PdfContentInterpreter attaches itself when it
// is made). During a callback the device may read the interpreter's current graphics state, its
// resources and pattern space through interpreter(); devices that draw nested content (soft-mask
// groups, pattern cells) start interpreters of their own on the same render context.
//
// Nothing here depends on how a device draws: no drawing library is included.
#pragma once

#include "pdf/base/PdfGeometry.h"
#include "pdf/base/PdfObjects.h"
#include "pdf/fonts/PdfFont.h"
#include "pdf/graphics/device/PdfDeviceTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pdf {

class PdfContentInterpreter;
class PdfResources;

// One shown string, positioned (ISO 32000-1 §9.4.4). Spaces:
//  - glyph space -> text space: font->fontMatrix();
//  - "run space" -> device: runToDevice = [fontSize*Th 0 0 fontSize 0 rise] x textMatrix x ctm;
//  - positions[i] is the origin of glyph i in run space: text-space pen position divided by
//    fontSize*Th horizontally and by fontSize vertically (so 1 unit = 1 em of the font);
//  - advances[i] is the distance the pen moved after glyph i in unscaled text space, along the
//    writing direction: width (or vertical advance) times fontSize, plus character spacing, word
//    spacing for a single-byte code 32, minus the TJ adjustment that follows it; horizontal runs
//    are then scaled by Th. The pen starts at positions[0] (after a leading TJ adjustment).
// Text extraction reads glyphs[i].unicode (with glyphs[i].code and codeLength, the bytes it came
// from), the font's box, ascent and descent, and the matrices.
struct PdfGlyphRun {
    const PdfFont* font = nullptr;
    const std::vector<PdfGlyph>* glyphs = nullptr;
    const std::vector<PdfPoint>* positions = nullptr;
    const std::vector<double>* advances = nullptr;
    PdfMatrix textMatrix;  // Tm when the string starts
    PdfMatrix ctm;         // the current transformation matrix
    PdfMatrix runToDevice; // the text rendering matrix (see above)
    double fontSize = 0;
    double horizontalScaling = 1; // Th as a fraction (Tz / 100)
    double charSpacing = 0;       // Tc, unscaled text space
    double wordSpacing = 0;       // Tw, unscaled text space
    double rise = 0;              // Ts
    int renderMode = 0;           // Tr 0..7; 3 is invisible (still reported: text layers of scans use it)
    bool vertical = false;        // the font writes top to bottom

    size_t size() const { return glyphs ? glyphs->size() : 0; }
};

// A marked-content sequence (BMC/BDC ... EMC) or point (MP/DP): its tag and, for BDC/DP, the
// property list (inline dictionary or the named entry of /Properties, e.g. an optional-content
// group or membership dictionary).
struct PdfMarkedContent {
    std::string tag;
    Ref<PdfDictionary> properties; // null for BMC/MP or when absent
    int32_t propertiesNumber = kUndefined;
    std::string propertiesName; // the /Properties resource name when named
};

// A transparency group form XObject (ISO 32000-1 §11.6.6) about to be drawn.
struct PdfTransparencyGroup {
    Ref<PdfStream> form;
    Ref<PdfDictionary> group; // the /Group dictionary
    bool isolated = false;
    bool knockout = false;
};

class PdfDevice {
public:
    virtual ~PdfDevice();

    // The interpreter driving this device; valid only while it exists.
    PdfContentInterpreter& interpreter() const { return *m_interpreter; }

    // Paths are in device space (the CTM applied); flat: only horizontal and vertical segments.
    virtual void fillPath(const PdfDevicePath& path, bool evenOdd, bool flat) {}
    virtual void strokePath(const PdfDevicePath& path, bool flat) {}
    // Intersects the clip with a path (W/W n, a form's /BBox).
    virtual void clipPath(const PdfDevicePath& path, bool evenOdd) {}
    // The interpreter saved or restored its graphics state (q/Q, forms, glyph procedures).
    virtual void stateSaved() {}
    virtual void stateRestored() {}
    // An image XObject (number: its object number) or an inline image (number kUndefined) drawn
    // into the unit square under the current CTM.
    virtual void drawImage(const Ref<PdfStream>& image, int32_t number, const PdfResources* resources) {}
    // The sh operator: a shading painted over the clip under the current CTM.
    virtual void drawShading(const Ref<PdfBase>& shading, const PdfResources* resources) {}
    // A transparency group: true when the device composites the group's content on its own. The
    // interpreter then draws the content with alpha 1, the normal blend mode and no soft mask, and
    // calls endGroup() afterwards (also when drawing fails); false draws it like a plain form.
    virtual bool beginGroup(const PdfTransparencyGroup& group) { return false; }
    virtual void endGroup() {}
    // A shown string (every render mode, invisible text included).
    virtual void drawGlyphs(const PdfGlyphRun& run) {}
    // Whether the interpreter runs the glyph procedures of Type 3 fonts after drawGlyphs for
    // filled or stroked text (devices that only read text say no).
    virtual bool runsGlyphProcedures() const { return true; }
    virtual void textEnded() {} // ET
    virtual void beginMarkedContent(const PdfMarkedContent& content) {}
    virtual void endMarkedContent() {}
    virtual void markedPoint(const PdfMarkedContent& content) {}
    // Before any painting or state change that is not text.
    virtual void beforePaint() {}
    // A top-level execute() finished.
    virtual void commandsFinished() {}
    // The caller is done with the content (page, annotation, cell): flush what is pending.
    virtual void finish() {}

private:
    friend class PdfContentInterpreter;
    PdfContentInterpreter* m_interpreter = nullptr;
};

// Receives everything and does nothing: runs the interpreter without any drawing.
class PdfNullDevice final : public PdfDevice {};

} // namespace pdf
