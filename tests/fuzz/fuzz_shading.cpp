// Fuzzes shading, function and colour-space reading from PDF text (a dictionary, optionally
// followed by stream data) and rasterises what was read into a small buffer.
#include "pdf/base/PdfException.h"
#include "pdf/base/PdfParser.h"
#include "pdf/graphics/color/PdfColorSpace.h"
#include "pdf/graphics/functions/PdfFunction.h"
#include "pdf/graphics/shading/PdfShading.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// The one parsed object is offered in turn to the shading, colour-space and function readers, and
// each reader that accepts it is driven once.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pdf;
    Ref<PdfBase> obj;
    try {
        PdfParser parser(std::string_view(reinterpret_cast<const char*>(data), size));
        parser.setStructure(true);
        obj = parser.readObject();
    } catch (const PdfAbortException&) {
        return 0;
    }
    if (!obj) return 0;
    if (auto shading = PdfShading::create(obj, nullptr)) {
        // The buffer is 24 x 24 pixels with a row stride of 24 * 4 bytes, one uint32_t per pixel.
        std::vector<uint32_t> pixels(24 * 24);
        // Scale runs from 1 to 7 with the input size, and the size's parity picks the last
        // rasterize argument, so inputs of equal length share a transform.
        const double scale = 1 + (size % 7);
        shading->rasterize(pixels.data(), 24, 24, 24 * 4, PdfMatrix{scale, 0.25, -0.5, scale, 3, -2}, -4, -4,
                           size % 2 == 0);
        PdfRectangle bounds;
        shading->paintedBounds(bounds);
    }
    if (auto cs = PdfColorSpace::create(obj, nullptr)) {
        // Holds three pixels' worth of components plus one spare. Both conversions write three RGB
        // triples into the nine bytes of rgb.
        std::vector<float> comps(size_t(cs->componentCount()) * 3 + 1, 0.5f);
        std::vector<uint8_t> samples(size_t(cs->componentCount()) * 3 + 1, 200), rgb(9);
        cs->convertRow(comps.data(), 3, rgb.data());
        cs->convertRow8(samples.data(), 3, rgb.data());
    }
    if (auto f = PdfFunction::create(obj)) {
        // Every input is set to 0.3, and the outputs are sized from the function's own count.
        std::vector<double> in(size_t(f->inputCount()), 0.3), out(size_t(f->outputCount()));
        f->evaluate(in.data(), out.data());
    }
    return 0;
}
