// Draws content-stream snippets on a small canvas (one pixel per unit, y up) for pixel checks.
#pragma once

#include "pdf/base/PdfParser.h"
#include "pdf/graphics/content/PdfContentParser.h"
#include "pdf/graphics/content/PdfDictionaryResources.h"
#include "pdf/graphics/platform/PdfCanvas.h"
#include "pdf/graphics/render/PdfRenderingDevice.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace pdftest {

using namespace pdf;

// Parses text such as "<< /BBox [0 0 10 10] >>" into a dictionary.
inline Ref<PdfDictionary> dict(const std::string& text) {
    PdfParser parser(text);
    return parser.readDictionary();
}

// The stream gets an object number, with generation 0, only when number is not kUndefined.
inline Ref<PdfStream> stream(const std::string& dictText, const std::string& data,
                             int32_t number = kUndefined) {
    auto s = makeRef<PdfStream>(dict(dictText), data);
    if (number != kUndefined) s->setNumber(number, 0);
    return s;
}

// skipped and cancelled are copied from the render context; height lets at() count y from the
// bottom.
struct Rendered {
    std::unique_ptr<PdfCanvas> canvas;
    int skipped = 0;
    bool cancelled = false;
    int height = 0;

    // The pixel at (x, y) in PDF units from the bottom-left, as 0xAARRGGBB (premultiplied).
    uint32_t at(int x, int y) {
        uint8_t* d = canvas->data();
        uint32_t v;
        // Rows are stored top-down, so on a 100-pixel canvas y = 0 reads row 99; memcpy avoids an
        // unaligned load.
        std::memcpy(&v, d + size_t(height - 1 - y) * canvas->stride() + size_t(x) * 4, 4);
        return v;
    }
    // Pixel composited on white, as 0xRRGGBB.
    uint32_t rgb(int x, int y) {
        uint32_t p = at(x, y);
        // Adding 255 minus alpha composites premultiplied channels over white: alpha 128 red
        // (0x80800000) becomes 255 red, 127 green and 127 blue.
        uint32_t white = 255 - (p >> 24);
        auto ch = [&](int s) { return std::min<uint32_t>(255, ((p >> s) & 255) + white); };
        return ch(16) << 16 | ch(8) << 8 | ch(0);
    }
};

inline Rendered render(const std::string& content, Ref<PdfDictionary> resources = nullptr, int w = 100,
                       int h = 100, std::function<bool()> cancel = {}) {
    Rendered r;
    r.height = h;
    r.canvas = std::make_unique<PdfCanvas>(w, h);
    r.canvas->clear(0xFFFFFFFF);
    PdfDictionaryResources res(resources);
    PdfRenderContext context;
    context.cancelCallback = std::move(cancel);
    auto commands = PdfContentParser::parse(content, &res);
    {
        PdfRenderingDevice painter(*r.canvas);
        PdfContentInterpreter device(context, painter);
        // The flip puts content point (x, 0) at device y = h, so tests write in y-up units of one
        // pixel.
        device.setInitialMatrix({1, 0, 0, -1, 0, double(h)});
        device.saveState();
        device.execute(*commands, &res);
        device.finish();
        // With the outer saveState, these restores unwind any state the content left saved, such
        // as an unmatched q.
        while (device.stackDepth() > 0)
            device.restoreState();
    }
    r.skipped = context.skippedCommands;
    r.cancelled = context.cancelled;
    return r;
}

} // namespace pdftest
